#pragma once
// The one error value of every mesh operation, and the small result type that carries it.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace morvane::mesh {

enum class MeshErrorKind {
    // The mesh object's data contradicts itself: counts, indices or sizes that do not fit.
    InvalidData,
    // An object of another template where a mesh, material or skin record was expected.
    WrongTemplate,
    // A vertex format with bits this library does not hold (only position, blend weights, normal,
    // diffuse colour and one texture coordinate pair are).
    UnsupportedVertexFormat,
    // The arguments of a call do not fit the mesh (wrong byte count, no normals to compute...).
    InvalidCall,
    // The .x file could not be read at all (missing, unreadable, or no mesh in it).
    FileNotRead,
};

constexpr const char* MeshErrorKindName(MeshErrorKind kind) {
    switch (kind) {
    case MeshErrorKind::InvalidData:
        return "invalid data";
    case MeshErrorKind::WrongTemplate:
        return "wrong template";
    case MeshErrorKind::UnsupportedVertexFormat:
        return "unsupported vertex format";
    case MeshErrorKind::InvalidCall:
        return "invalid call";
    case MeshErrorKind::FileNotRead:
        return "file not read";
    }
    return "unknown";
}

struct MeshError {
    MeshErrorKind kind = MeshErrorKind::InvalidData;
    std::string message;
};

// Either a value or a MeshError; C++20 has no std::expected.
template <typename T> class [[nodiscard]] MeshResult {
public:
    MeshResult(T value) : content_(std::move(value)) {}
    MeshResult(MeshError error) : content_(std::move(error)) {}

    bool HasValue() const { return content_.index() == 0; }
    explicit operator bool() const { return HasValue(); }

    T& Value() & {
        assert(HasValue());
        return std::get<0>(content_);
    }
    const T& Value() const& {
        assert(HasValue());
        return std::get<0>(content_);
    }
    T&& Value() && {
        assert(HasValue());
        return std::get<0>(std::move(content_));
    }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }

    const MeshError& Error() const {
        assert(!HasValue());
        return std::get<1>(content_);
    }

private:
    std::variant<T, MeshError> content_;
};

// For operations that change a mesh in place and have nothing to return.
struct Done {};
using MeshStatus = MeshResult<Done>;

inline MeshStatus Success() {
    return Done{};
}

} // namespace morvane::mesh
