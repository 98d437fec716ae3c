#pragma once
// COLVANE_REPORTED(d, A, B, ...) declares the class's attribute members A,
// B, ... in that order as values the server reports: not stored, as
// COLVANE_ATTR(d, A, Core::Meta::NotStored) does for each. Up to 27 at once.
#include "CoreObjLib/Meta/ClassInfo.h"

#define COLVANE_REPORTED(d, ...) __VA_OPT__(COLVANE_REPORTED_EXPAND(COLVANE_REPORTED_ONE(d, __VA_ARGS__)))

#define COLVANE_REPORTED_ONE(d, member, ...)                                                                           \
    COLVANE_ATTR(d, member, ::Core::Meta::NotStored);                                                                  \
    __VA_OPT__(COLVANE_REPORTED_AGAIN COLVANE_REPORTED_PARENS(d, __VA_ARGS__))
#define COLVANE_REPORTED_PARENS ()
#define COLVANE_REPORTED_AGAIN() COLVANE_REPORTED_ONE
#define COLVANE_REPORTED_EXPAND(...)                                                                                   \
    COLVANE_REPORTED_EXPAND3(COLVANE_REPORTED_EXPAND3(COLVANE_REPORTED_EXPAND3(__VA_ARGS__)))
#define COLVANE_REPORTED_EXPAND3(...)                                                                                  \
    COLVANE_REPORTED_EXPAND1(COLVANE_REPORTED_EXPAND1(COLVANE_REPORTED_EXPAND1(__VA_ARGS__)))
#define COLVANE_REPORTED_EXPAND1(...) __VA_ARGS__
