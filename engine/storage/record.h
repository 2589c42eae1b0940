// Plain records as JSON with a fixed member order. A record lists its fields in
// declaration order through a visitor:
//
//   struct Entry { int CharacterID = 0; bool Unlock = false;
//       template <class V> void Fields(V& v) { v("CharacterID", CharacterID); v("Unlock", Unlock); } };
//
// Members may be bool, integers, float, double, std::string, enums (written as
// integers), nested records and std::vector of any of these.
//
// Rendering is stable: the same record always gives the same bytes, so a digest
// over a rendering can be checked by rendering again. Reading follows "members
// present replace, members absent keep their value": a member of the wrong type
// or out of range keeps its old value and is reported; a list with any bad
// element keeps its whole old value.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/log.h"

namespace engine {

namespace record_detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

struct FieldProbe {
    template <class F>
    void operator()(const char*, F&) {}
};
template <class T>
concept HasFields = requires(T& t, FieldProbe& p) {
    t.Fields(p);
};

// Shortest form that reads back as the same float (0.1f renders as 0.1, not
// 0.10000000149011612). Not-a-number and infinities have no JSON form: null.
inline Json FloatToJson(float f) {
    if (!std::isfinite(f)) return nullptr;
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, r.ptr, d);
    // Reading goes decimal -> double -> float; should that ever round apart from
    // the float, the exact value is written instead.
    if (static_cast<float>(d) != f) d = static_cast<double>(f);
    return d;
}

template <class T>
Json ToValue(const T& v);

struct Writer {
    Json* out;
    template <class T>
    void operator()(const char* key, T& value) {
        (*out)[key] = ToValue(value);
    }
};

template <class T>
Json ToValue(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        return v;
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<std::int64_t>(static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (std::is_same_v<T, float>) {
        return FloatToJson(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v)) return nullptr;
        return static_cast<double>(v);
    } else if constexpr (std::is_integral_v<T>) {
        return v;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return v;
    } else if constexpr (IsVector<T>::value) {
        Json arr = Json::array();
        for (const auto& e : v) arr.push_back(ToValue(e));
        return arr;
    } else {
        static_assert(HasFields<T>, "a record lists its members with template <class V> void Fields(V&)");
        Json obj = Json::object();
        Writer w{&obj};
        // Fields() is written once for reading and writing; the writer only reads.
        const_cast<T&>(v).Fields(w);
        return obj;
    }
}

struct Problems {
    std::vector<std::string> list;
};

template <class I>
bool IntFrom(const Json& j, I& out) {
    if (j.is_number_unsigned()) {
        auto u = j.get<std::uint64_t>();
        if (!std::in_range<I>(u)) return false;
        out = static_cast<I>(u);
        return true;
    }
    if (j.is_number_integer()) {
        auto s = j.get<std::int64_t>();
        if (!std::in_range<I>(s)) return false;
        out = static_cast<I>(s);
        return true;
    }
    if (j.is_number_float()) {
        // 3.0 is the integer 3; 3.5 and 1e30 are refused, not truncated.
        double d = j.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 ||
            d >= 9223372036854775808.0)
            return false;
        auto s = static_cast<std::int64_t>(d);
        if (!std::in_range<I>(s)) return false;
        out = static_cast<I>(s);
        return true;
    }
    return false;
}

template <class T>
bool FromValue(const Json& j, T& out, Problems& p, const std::string& path);

struct Reader {
    const Json* in;
    Problems* problems;
    std::string prefix;
    template <class T>
    void operator()(const char* key, T& value) {
        auto it = in->find(key);
        if (it == in->end()) return;
        T taken = value;
        if (FromValue(*it, taken, *problems, prefix + key))
            value = std::move(taken);
        else
            problems->list.push_back(prefix + key + " (" + DumpJson(*it).substr(0, 40) +
                                     ") kept its old value");
    }
};

template <class T>
bool FromValue(const Json& j, T& out, Problems& p, const std::string& path) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) return false;
        out = j.get<bool>();
        return true;
    } else if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> v{};
        if (!IntFrom(j, v)) return false;
        out = static_cast<T>(v);
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        return IntFrom(j, out);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number()) return false;
        double d = j.get<double>();
        if (!std::isfinite(d)) return false;
        // Refused only when it would round to infinity: FLT_MAX's own short form
        // (3.4028235e38) reads as a double just above FLT_MAX.
        if constexpr (std::is_same_v<T, float>)
            if (std::fabs(d) >= 0x1.ffffffp127) return false;
        out = static_cast<T>(d);
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        // A null string is written as an empty one; read it back the same way.
        if (j.is_null()) {
            out.clear();
            return true;
        }
        if (!j.is_string()) return false;
        out = j.get<std::string>();
        return true;
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) return false;
        size_t before = p.list.size();
        T result;
        result.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            typename T::value_type e{};
            std::string at = path + "[" + std::to_string(i) + "]";
            if (!FromValue(j[i], e, p, at)) {
                p.list.push_back(at + " is of the wrong type");
                return false;
            }
            if (p.list.size() != before) return false;  // a bad member inside an element
            result.push_back(std::move(e));
        }
        out = std::move(result);
        return true;
    } else {
        if (!j.is_object()) return false;
        Reader r{&j, &p, path + "."};
        out.Fields(r);
        return true;
    }
}

inline std::string Describe(const Problems& p) {
    std::string s;
    for (const auto& e : p.list) s += (s.empty() ? "" : "; ") + e;
    return s;
}
}  // namespace record_detail

template <class T>
Json ToJson(const T& record) {
    return record_detail::ToValue(record);
}

// Pretty form: four-space indents, one member per line, "key": value; the compact
// form has no whitespace at all. Members in declaration order either way.
template <class T>
std::string RenderRecord(const T& record, bool pretty = true) {
    return DumpJson(ToJson(record), pretty ? 4 : -1);
}

// Overwrites `record` from `doc`. Returns false, changing nothing, when `doc` is
// not an object. Returns true otherwise; members that could not be taken are
// then named in `error` (empty when everything was taken), or logged as a
// warning when no `error` is asked for.
template <class T>
bool OverwriteFromJson(const Json& doc, T& record, std::string* error = nullptr) {
    if (error) error->clear();
    if (!doc.is_object()) {
        if (error)
            *error = "not a JSON object";
        else
            Debug::LogWarning("Record not read: not a JSON object");
        return false;
    }
    record_detail::Problems p;
    record_detail::Reader r{&doc, &p, ""};
    record.Fields(r);
    if (!p.list.empty()) {
        if (error)
            *error = record_detail::Describe(p);
        else
            Debug::LogWarning("Record read in part: " + record_detail::Describe(p));
    }
    return true;
}

// Parses `text` (never throws; deep nesting and invalid UTF-8 are failures) and
// overwrites `record` from it as above.
template <class T>
bool OverwriteFromJson(std::string_view text, T& record, std::string* error = nullptr) {
    Json doc;
    std::string parseError;
    if (!ParseJson(text, doc, &parseError)) {
        if (error)
            *error = parseError;
        else
            Debug::LogWarning("Record not read: " + parseError);
        return false;
    }
    return OverwriteFromJson(doc, record, error);
}

// Without these a std::string or a literal would convert to both string_view and
// Json, and the call would not compile.
template <class T>
bool OverwriteFromJson(const std::string& text, T& record, std::string* error = nullptr) {
    return OverwriteFromJson(std::string_view(text), record, error);
}
template <class T>
bool OverwriteFromJson(const char* text, T& record, std::string* error = nullptr) {
    return OverwriteFromJson(std::string_view(text ? text : ""), record, error);
}

}  // namespace engine
