/*
 * Turns text into a Json tree and reads typed values back out of one. ParseJson scans the text for
 * NUL bytes and bracket depth, then has the library's event parser call LinearBuilder, which
 * builds the tree directly in the caller's `out`. A callback that returns false ends the parse,
 * and its reason waits in the builder until ParseJson copies it out. The Read overloads do not
 * depend on the parser: they look a member up, check its type and write `out` only after the
 * checks have passed.
 */
#include "engine/core/json.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace engine {

namespace {
// Depth of brackets outside strings; the parser is only run on text that stays
// within the limit, so neither parsing nor destruction can exhaust the stack.
bool DepthWithin(std::string_view text, int maxDepth) {
    // Both bracket kinds share one count, and mismatched pairs go unnoticed because the parser
    // refuses them itself. A stray closer can take the count below zero, but the parser stops at
    // that closer and never reaches the brackets after it.
    int depth = 0;
    bool inString = false, escape = false;
    for (char c : text) {
        // Brackets inside a string are plain text. The escape flag skips one character, so in
        // "a\"[" the middle quote does not end the string and the bracket is not counted.
        if (inString) {
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            // With a limit of 2, [[1]] passes and [[[1]]] fails at its third bracket.
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}
}  // namespace

namespace {
// Builds the document in one pass. The order-keeping object type finds a
// member by walking the list, so the library's own builder, which looks each
// new key up before adding it, takes quadratic time on an object with many
// members. Here an open object collects its members in a plain list (keys
// move, not copy, as it grows) with a hash index for repeated keys, and
// hands them to the object once, at its end. A repeated key keeps its first
// place and takes its last value, as the library's builder does.
class LinearBuilder : public nlohmann::json_sax<Json> {
public:
    LinearBuilder(Json& root, size_t maxMembers) : root_(root), maxMembers_(maxMembers) {}

    // The value callbacks wrap what they get and place it through Put. Their result goes back to
    // the parser, where false ends the parse.
    bool null() override { return Put(Json(nullptr)); }
    bool boolean(bool v) override { return Put(Json(v)); }
    bool number_integer(number_integer_t v) override { return Put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return Put(Json(v)); }
    bool string(string_t& v) override { return Put(Json(std::move(v))); }
    bool binary(binary_t& v) override { return Put(Json::binary(std::move(v))); }

    bool start_object(std::size_t) override { return Open(Json::object()); }
    bool start_array(std::size_t) override { return Open(Json::array()); }
    // The finished members move into the list underneath the object type, which appends without
    // searching for the key. That is only right because key() has already merged repeats.
    bool end_object() override {
        Frame& f = stack_.back();
        Members& members = f.value->get_ref<Json::object_t&>();
        members.reserve(f.members.size());
        for (auto& [k, v] : f.members) members.emplace_back(std::move(k), std::move(v));
        stack_.pop_back();
        return true;
    }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }

    // Leaves pending_ pointing at the place for the value that follows, in a new member or in the
    // one that already has this name.
    bool key(string_t& k) override {
        Frame& f = stack_.back();
        const size_t hash = std::hash<std::string_view>{}(k);
        uint32_t* slot = Find(f, k, hash);
        if (*slot != kEmpty) {
            // {"a":1,"b":2,"a":3} ends as {"a":3,"b":2}: the member stays where it was and its old
            // value is dropped before the new one arrives.
            pending_ = &f.members[*slot].second;
            *pending_ = Json();
            return true;
        }
        // Tested after the repeat case, so only distinct keys count towards the limit.
        if (maxMembers_ && f.members.size() >= maxMembers_) return TooMany("members");
        *slot = static_cast<uint32_t>(f.members.size());
        f.members.emplace_back(std::move(k), Json());
        f.hashes.push_back(hash);
        // Taken after the append, since growing the list moves its elements. No other member is
        // added until this value is complete.
        pending_ = &f.members.back().second;
        // Keeps the index at most half full, so a search in Find meets an empty slot and ends. The
        // first 8 slots hold four members; the fifth (10 > 8) doubles them to 16. `slot` must not
        // be used after this.
        if (f.members.size() * 2 > f.slots.size()) Rehash(f);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        error_ = ex.what();
        return false;
    }

    const std::string& error() const { return error_; }

private:
    using Members = Json::object_t::Container;
    // Marks a free slot. Zero cannot do so, as it is the index of the first member.
    static constexpr uint32_t kEmpty = ~0u;
    struct Frame {
        // Points at the container in its final place (the root, a parent's member or a list item);
        // the frame does not own it.
        Json* value;
        // An open object's members so far, their key hashes, and an
        // open-addressing index into them (twice as many slots as members).
        std::vector<std::pair<std::string, Json>> members;
        std::vector<size_t> hashes;
        std::vector<uint32_t> slots;
    };

    // The slot holding `k`, or the empty slot where it belongs.
    static uint32_t* Find(Frame& f, const std::string& k, size_t hash) {
        // Made on the first key, so lists and empty objects allocate no index. The size stays a
        // power of two, which lets the mask replace a division: with 8 slots, hash 13 starts at
        // slot 5 and goes on to 6, 7, 0.
        if (f.slots.empty()) f.slots.assign(8, kEmpty);
        const size_t mask = f.slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            uint32_t at = f.slots[i];
            if (at == kEmpty || (f.hashes[at] == hash && f.members[at].first == k)) return &f.slots[i];
        }
    }
    static void Rehash(Frame& f) {
        // Places are worked out again from the stored hashes. The keys are known to differ, so the
        // first empty slot is taken without comparing them.
        f.slots.assign(f.slots.size() * 2, kEmpty);
        const size_t mask = f.slots.size() - 1;
        for (uint32_t at = 0; at < f.members.size(); ++at) {
            size_t i = f.hashes[at] & mask;
            while (f.slots[i] != kEmpty) i = (i + 1) & mask;
            f.slots[i] = at;
        }
    }

    // Reads the top frame, so it may only be called while a container is open. Returns false so
    // that a callback can pass the result straight on.
    bool TooMany(const char* what) {
        error_ = std::string("more than ") + std::to_string(maxMembers_) + " " + what + " in one " +
                 (stack_.back().value->is_object() ? "object" : "list");
        return false;
    }

    // Where the next value goes: the root, the member just named, or the end
    // of the open list. Nothing is added to a parent while a child is open,
    // so the pointer stays valid until the child is done.
    Json* Slot() {
        if (stack_.empty()) return &root_;
        Json* parent = stack_.back().value;
        // A nested object overwrites pending_ with its own members, but the parser calls key()
        // again before the parent's next value.
        if (parent->is_object()) return pending_;
        auto& items = parent->get_ref<Json::array_t&>();
        if (maxMembers_ && items.size() >= maxMembers_) {
            TooMany("items");
            return nullptr;
        }
        items.emplace_back();
        return &items.back();
    }
    bool Put(Json v) {
        Json* slot = Slot();
        if (!slot) return false;
        *slot = std::move(v);
        return true;
    }
    bool Open(Json v) {
        Json* slot = Slot();
        if (!slot) return false;
        *slot = std::move(v);
        // Growing the stack moves the frames but not the heap storage of their member lists, so
        // pointers into those lists stay valid.
        stack_.push_back({slot, {}, {}, {}});
        return true;
    }

    Json& root_;
    size_t maxMembers_;
    std::vector<Frame> stack_;
    Json* pending_ = nullptr;
    std::string error_;
};
}  // namespace

bool ParseJson(std::string_view text, Json& out, std::string* error, int maxDepth, size_t maxMembers) {
    // Cleared before any check, so every failure leaves null even if `out` held a document. For
    // the same reason `text` must not view a string stored in `out`.
    out = Json();
    // The parser would stop at a NUL and accept what came before it.
    if (text.find('\0') != std::string_view::npos) {
        if (error) *error = "contains a NUL byte";
        return false;
    }
    if (!DepthWithin(text, maxDepth)) {
        if (error) *error = "nested deeper than " + std::to_string(maxDepth) + " levels";
        return false;
    }
    // A byte-order mark is not JSON, but editors write one; skip it.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    LinearBuilder builder(out, maxMembers);
    bool ok = false;
    try {
        // Strict means that anything but white space after the document is an error.
        ok = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json,
                             /*strict=*/true, /*ignore_comments=*/false);
    } catch (const std::exception& e) {
        // Syntax errors arrive as a false result through parse_error; this catches what is thrown
        // besides, such as a failed allocation. The half-built tree is dropped.
        if (error) *error = e.what();
        out = Json();
        return false;
    }
    if (!ok) {
        if (error) *error = builder.error().empty() ? "not JSON" : builder.error();
        out = Json();
    }
    return ok;
}

std::string DumpJson(const Json& j, int indent) {
    try {
        return j.dump(indent, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception&) {
        return "null";
    }
}

// Whole numbers are accepted too. A non-finite value, which a Json built in code can hold, counts
// as a failed read.
bool Read(const Json& j, const char* key, float& out) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return false;
    double v = it->get<double>();
    if (!std::isfinite(v)) return false;
    out = static_cast<float>(v);
    return true;
}

bool Read(const Json& j, const char* key, double& out) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return false;
    out = it->get<double>();
    return true;
}

bool Read(const Json& j, const char* key, int& out) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return false;
    double v = it->get<double>();
    // A double holds every int exactly, so the limits compare without rounding and the casts below
    // stay in range. 3000000000 is refused here.
    if (!std::isfinite(v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    if (it->is_number_integer() || it->is_number_unsigned()) {
        out = static_cast<int>(it->get<int64_t>());
    } else {
        // A number written as 3.0 reads as 3, while 3.5 is refused rather than rounded.
        if (v != std::floor(v)) return false;
        out = static_cast<int>(v);
    }
    return true;
}

bool Read(const Json& j, const char* key, bool& out) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end() || !it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
}

bool Read(const Json& j, const char* key, std::string& out) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// Takes a list of exactly three numbers or an object with some of x, y and z. Components missing
// from the object keep their current value: {"y":5} turns (1,2,3) into (1,5,3).
bool ToVector3(const Json& j, Vector3& out) {
    if (j.is_array() && j.size() == 3 && j[0].is_number() && j[1].is_number() && j[2].is_number()) {
        out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
        return true;
    }
    if (j.is_object()) {
        Vector3 v = out;
        // A single | makes all three reads run; || would stop at the first that succeeds.
        bool any = Read(j, "x", v.x) | Read(j, "y", v.y) | Read(j, "z", v.z);
        if (any) out = v;
        return any;
    }
    return false;
}

Json FromVector3(Vector3 v) {
    return Json::array({v.x, v.y, v.z});
}

bool Read(const Json& j, const char* key, Vector3& out) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    return it != j.end() && ToVector3(*it, out);
}

bool Read(const Json& j, const char* key, Vector2& out) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
        return false;
    out = {(*it)[0].get<float>(), (*it)[1].get<float>()};
    return true;
}

// Takes three or four numbers, used as they are, or a hex string scaled from 0..255 to 0..1.
// Without an alpha the colour is opaque.
bool Read(const Json& j, const char* key, Color& out) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end()) return false;
    if (it->is_array() && (it->size() == 3 || it->size() == 4)) {
        for (auto& e : *it)
            if (!e.is_number()) return false;
        out = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>(),
               it->size() == 4 ? (*it)[3].get<float>() : 1.0f};
        return true;
    }
    if (it->is_string()) {
        // "#rrggbb" or "#rrggbbaa"
        std::string s = it->get<std::string>();
        if (s.size() != 7 && s.size() != 9) return false;
        if (s[0] != '#') return false;
        // Reads the two digits at `i`, or gives -1 if either is not hex. In "#ff8000" the pairs
        // give 255, 128 and 0, so the colour is about (1, 0.5, 0, 1). The length check above keeps
        // i + 1 inside the string.
        auto hex = [&](size_t i) -> int {
            auto d = [](char c) -> int {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                return -1;
            };
            int a = d(s[i]), b = d(s[i + 1]);
            return a < 0 || b < 0 ? -1 : a * 16 + b;
        };
        int r = hex(1), g = hex(3), b = hex(5), a = s.size() == 9 ? hex(7) : 255;
        if (r < 0 || g < 0 || b < 0 || a < 0) return false;
        out = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
        return true;
    }
    return false;
}

bool Read(const Json& j, const char* key, std::vector<std::string>& out) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return false;
    // Collected apart, so a wrong element halfway leaves `out` as it was. An empty list is a valid
    // value and empties `out`.
    std::vector<std::string> v;
    for (auto& e : *it) {
        if (!e.is_string()) return false;
        v.push_back(e.get<std::string>());
    }
    out = std::move(v);
    return true;
}

bool Read(const Json& j, const char* key, std::vector<float>& out) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return false;
    std::vector<float> v;
    for (auto& e : *it) {
        if (!e.is_number()) return false;
        v.push_back(e.get<float>());
    }
    out = std::move(v);
    return true;
}

bool Read(const Json& j, const char* key, std::vector<int>& out) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return false;
    std::vector<int> v;
    for (auto& e : *it) {
        // Stricter than the single int read: 3.0 is refused here.
        if (!e.is_number_integer()) return false;
        v.push_back(e.get<int>());
    }
    out = std::move(v);
    return true;
}

}  // namespace engine
