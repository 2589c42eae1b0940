#include "engine/core/context.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/engine.h"

namespace engine {

namespace {
std::atomic<size_t> nextPartId{0};
std::atomic<uint64_t> nextSerial{1};

// The context a thread made for itself on first use; gone with the thread.
thread_local std::unique_ptr<Context> threadContext;
}  // namespace

size_t Context::NextPartId() {
    size_t id = nextPartId.fetch_add(1);
    if (id >= kMaxParts) {
        std::fprintf(stderr, "engine: more than %zu context parts; raise Context::kMaxParts\n", kMaxParts);
        std::abort();
    }
    return id;
}

Context::Context() : serial(nextSerial.fetch_add(1)), engine_(new Engine()) {
    made_.reserve(64);
}

Context::~Context() {
    Context* previous = detail::currentContext;
    {
        ContextScope scope(*this);
        // Objects first: their components unregister from the parts below.
        engine_->Reset();
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            void* p = parts_[it->id].exchange(nullptr);
            it->destroy(p);
        }
        made_.clear();
        engine_.reset();
    }
    // A thread's own context going away with the thread leaves none current.
    if (previous == this) detail::currentContext = nullptr;
}

void* Context::MakePart(size_t id, void* (*make)(), void (*destroy)(void*)) {
    std::lock_guard<std::mutex> lock(makeMutex_);
    if (void* p = parts_[id].load(std::memory_order_acquire)) return p;
    void* p = make();
    made_.push_back({id, destroy});
    parts_[id].store(p, std::memory_order_release);
    return p;
}

ContextScope::ContextScope(Context& ctx) : previous_(detail::currentContext) {
    detail::currentContext = &ctx;
}

ContextScope::~ContextScope() {
    detail::currentContext = previous_;
}

Context& detail::MakeThreadContext() {
    if (!threadContext) threadContext = std::make_unique<Context>();
    currentContext = threadContext.get();
    return *threadContext;
}

}  // namespace engine
