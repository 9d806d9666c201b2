// Bridges between the library's functions, which take std::string_view and
// C strings, and the class library's string, which they must not depend on.
#pragma once

#include "core/tavro/strings/tstr.h"

namespace TAVRO::Text {

inline const char* AsCStr(const char* text) { return text ? text : ""; }
template <TAVRO::System::Strings::AnsiStringLike A>
const char* AsCStr(const A& text) {
    const char* p = text.c_str();
    return p ? p : "";
}

template <class A, class B>
concept AnyAnsiPair = (System::Strings::AnsiStringLike<A> ||
                       System::Strings::AnsiStringLike<B>)&&requires(const A& a, const B& b) {
    AsCStr(a);
    AsCStr(b);
};

}  // namespace TAVRO::Text
