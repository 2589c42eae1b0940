/*
 * Connects game code with a replaceable host object and carries messages back to scene objects.
 * Calls go straight to the host, while messages wait in a queue until the frame hook delivers
 * them. Host and queue belong to the current engine context, and InstallHost must have run in that
 * context for the hooks to drive them.
 */
#include "engine/host/host.h"

#include <deque>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"

namespace engine {

Host::~Host() = default;

namespace {
struct Message {
    std::string objectName, method, arg;
};
struct BridgeState {
    std::shared_ptr<Host> host;
    std::deque<Message> queue;
};
BridgeState& B() {
    return Context::Current().Part<BridgeState>();
}
}  // namespace

namespace HostBridge {

void SetHost(std::shared_ptr<Host> host) {
    B().host = std::move(host);
}
Host* Get() {
    return B().host.get();
}

void Call(const std::string& method, const std::vector<HostArg>& args) {
    // Hold a reference: a host call may replace the host.
    std::shared_ptr<Host> host = B().host;
    if (host) host->Call(method, args);
}

void PostMessage(const std::string& objectName, const std::string& method, const std::string& arg) {
    B().queue.push_back({objectName, method, arg});
}

size_t PendingMessages() {
    return B().queue.size();
}

void DeliverMessages() {
    // Only what was queued before delivery began: a receiver that posts again
    // is answered next frame, so a chatty pair cannot stall a frame.
    size_t n = B().queue.size();
    // The empty test matters when a receiver triggers a reset: with n = 3, the queue may be
    // cleared after the first message, and front() would then be invalid.
    for (size_t i = 0; i < n && !B().queue.empty(); ++i) {
        // Taken out of the queue before it is sent, so a receiver that posts or clears the queue
        // cannot disturb `m`.
        Message m = std::move(B().queue.front());
        B().queue.pop_front();
        GameObject* target = GameObject::Find(m.objectName);
        if (!target) {
            Debug::LogWarning("Host message " + m.method + " dropped: no scene object named \"" +
                              m.objectName + "\"");
            continue;
        }
        if (!target->SendMessage(m.method, m.arg))
            Debug::Log("Host message " + m.method + " to \"" + m.objectName + "\" had no receiver");
    }
}

}  // namespace HostBridge

std::string FormatHostArgs(const std::vector<HostArg>& args) {
    std::string out = "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        if (auto* s = std::get_if<std::string>(&args[i]))
            out += "\"" + *s + "\"";
        else
            out += std::to_string(std::get<int>(args[i]));
    }
    return out + ")";
}

namespace {
void FrameHook() {
    // The local reference keeps the host alive if OnFrame replaces it. OnFrame comes before
    // delivery, so messages it posts go out in the same frame.
    std::shared_ptr<Host> host = B().host;
    if (host) host->OnFrame();
    HostBridge::DeliverMessages();
}
void EndOfFrameHook() {
    std::shared_ptr<Host> host = B().host;
    if (host) host->OnEndOfFrame();
}
}  // namespace

void InstallGameServicesHooks();  // game_services.cpp
void ResetApplicationState();     // application.cpp

void InstallHost() {
    // Once per engine context: each new context needs its hooks again.
    struct Installed {
        bool done = false;
    };
    bool& installed = Context::Current().Part<Installed>().done;
    if (installed) return;
    installed = true;
    Engine::Get().AddHook(Phase::HostMessages, FrameHook);
    Engine::Get().AddHook(Phase::EndOfFrame, EndOfFrameHook);
    InstallGameServicesHooks();
    // Drops undelivered messages and the bridge's reference to the host. The installed flag stays
    // set, so calling InstallHost again in this context adds no second set of hooks.
    Engine::Get().AddResetHook([] {
        B().queue.clear();
        B().host.reset();
        ResetApplicationState();
    });
}

}  // namespace engine
