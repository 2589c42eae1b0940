// Plain records as JSON with a fixed member order. A record lists its fields in
// declaration order:
//
//   struct Entry { int CharacterID = 0; bool Unlock = false;
//       template <class V> void Fields(V& v) { v("CharacterID", CharacterID); v("Unlock", Unlock); } };
//
// Rendering is stable (the same record always gives the same bytes), and reading
// follows "members present replace, members absent keep their value". A member
// of the wrong type keeps its old value; the problem is reported.
#pragma once

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/json.h"

namespace engine {

namespace record_detail {
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// Floats are rendered in their shortest form (0.1f as 0.1), so files stay readable
// and a value read back is the same float.
inline Json FloatToJson(float f) {
    if (!std::isfinite(f)) return 0.0;
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, r.ptr, d);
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
        return static_cast<int>(v);
    } else if constexpr (std::is_same_v<T, float>) {
        return FloatToJson(v);
    } else if constexpr (std::is_arithmetic_v<T>) {
        return v;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return v;
    } else if constexpr (IsVector<T>::value) {
        Json arr = Json::array();
        for (const auto& e : v) arr.push_back(ToValue(e));
        return arr;
    } else {
        Json obj = Json::object();
        Writer w{&obj};
        const_cast<T&>(v).Fields(w);
        return obj;
    }
}

struct Problems {
    std::vector<std::string> list;
};

template <class T>
bool FromValue(const Json& j, T& out, Problems& p, const std::string& path);

struct Reader {
    const Json* in;
    Problems* problems;
    std::string path;
    template <class T>
    void operator()(const char* key, T& value) {
        auto it = in->find(key);
        if (it == in->end()) return;
        T tmp = value;
        if (FromValue(*it, tmp, *problems, path + key))
            value = std::move(tmp);
        else
            problems->list.push_back(path + key);
    }
};

template <class I>
bool IntFrom(const Json& j, I& out) {
    if (j.is_number_integer()) {
        if (j.is_number_unsigned()) {
            auto u = j.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<I>::max())) return false;
            out = static_cast<I>(u);
            return true;
        }
        auto s = j.get<int64_t>();
        if (s < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
            s > static_cast<int64_t>(std::numeric_limits<I>::max()))
            return false;
        out = static_cast<I>(s);
        return true;
    }
    if (j.is_number_float()) {
        double d = j.get<double>();
        if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(std::numeric_limits<I>::min()) ||
            d > static_cast<double>(std::numeric_limits<I>::max()))
            return false;
        out = static_cast<I>(d);
        return true;
    }
    return false;
}

template <class T>
bool FromValue(const Json& j, T& out, Problems& p, const std::string& path) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) return false;
        out = j.get<bool>();
        return true;
    } else if constexpr (std::is_enum_v<T>) {
        int v = 0;
        if (!IntFrom(j, v)) return false;
        out = static_cast<T>(v);
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        return IntFrom(j, out);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number()) return false;
        double d = j.get<double>();
        if (!std::isfinite(d)) return false;
        if constexpr (std::is_same_v<T, float>)
            if (std::fabs(d) > std::numeric_limits<float>::max()) return false;
        out = static_cast<T>(d);
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (j.is_null()) {
            out.clear();
            return true;
        }
        if (!j.is_string()) return false;
        out = j.get<std::string>();
        return true;
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) return false;
        T result;
        result.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            typename T::value_type e{};
            // A bad element keeps the whole old list.
            if (!FromValue(j[i], e, p, path + "[" + std::to_string(i) + "]")) return false;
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
}  // namespace record_detail

template <class T>
Json ToJson(const T& record) {
    return record_detail::ToValue(record);
}

// Pretty-printed with four spaces, members in declaration order.
template <class T>
std::string RenderRecord(const T& record, bool pretty = true) {
    return DumpJson(ToJson(record), pretty ? 4 : -1);
}

// Members present replace, members absent keep their value. Returns false when
// `doc` is not an object; members that could not be taken are listed in `error`.
template <class T>
bool OverwriteFromJson(const Json& doc, T& record, std::string* error = nullptr) {
    if (!doc.is_object()) {
        if (error) *error = "not a JSON object";
        return false;
    }
    record_detail::Problems p;
    record_detail::Reader r{&doc, &p, ""};
    record.Fields(r);
    if (error) {
        error->clear();
        for (auto& s : p.list) *error += (error->empty() ? "wrong type: " : ", ") + s;
    }
    return true;
}

template <class T>
bool OverwriteFromJson(std::string_view text, T& record, std::string* error = nullptr) {
    Json doc;
    std::string parseError;
    if (!ParseJson(text, doc, &parseError)) {
        if (error) *error = parseError;
        return false;
    }
    return OverwriteFromJson(doc, record, error);
}

// Text forms; spelled out so a std::string is never taken for a JSON string value.
template <class T>
bool OverwriteFromJson(const std::string& text, T& record, std::string* error = nullptr) {
    return OverwriteFromJson(std::string_view(text), record, error);
}
template <class T>
bool OverwriteFromJson(const char* text, T& record, std::string* error = nullptr) {
    return OverwriteFromJson(std::string_view(text ? text : ""), record, error);
}

}  // namespace engine
