// File-name masks as users write them: the whole name must fit the mask,
// '*' stands for any run of characters (also none), '?' for exactly one
// character; letters compare without regard to case. Texts are UTF-8 and
// '?' takes a whole character.
#pragma once

#include <string_view>

#include "core/tavro/text/ansi.h"

// True when the name fits the mask; the empty mask fits every name.
bool MatchMask(std::string_view name, std::string_view mask);
// True when the name fits one of the masks of a ';'-separated list, tried
// from left to right. Empty pieces are skipped; an empty list gives false.
bool MatchesMaskList(std::string_view name, std::string_view masks);
bool MatchesMaskListAnsi(const char* name, const char* masks);

// The same with the class library's strings (or one of them and a C string).
template <class A, class B>
requires TAVRO::Text::AnyAnsiPair<A, B>
bool MatchMask(const A& name, const B& mask) {
    return MatchMask(std::string_view(TAVRO::Text::AsCStr(name)),
                     std::string_view(TAVRO::Text::AsCStr(mask)));
}
template <class A, class B>
requires TAVRO::Text::AnyAnsiPair<A, B>
bool MatchesMaskList(const A& name, const B& masks) {
    return MatchesMaskListAnsi(TAVRO::Text::AsCStr(name), TAVRO::Text::AsCStr(masks));
}
