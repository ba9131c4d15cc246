#pragma once
// Field limits that users can see: the receiver stores these fields in fixed
// areas, so longer values are refused by the setters and cut (and reported)
// by the file readers.

#include <cstddef>

namespace rvf {

inline constexpr std::size_t kTitleMax = 254;      // MessageDef::title
inline constexpr std::size_t kIdentifierMax = 127; // MessageDef::identifier
inline constexpr std::size_t kItemTextMax = 63;    // names, conversion texts, constant values
inline constexpr int kMaxItems = 100;              // entries of one parameter list

} // namespace rvf
