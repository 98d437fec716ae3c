#pragma once
// Preprocessor helpers for expanding the argument lists of
// SessionMethods.def: each argument is a parenthesised pair (Type, Name).
//
//   SESSION_PP_FOR_EACH(M, S, (T1, a), (T2, b))  ->  M(T1, a) S() M(T2, b)
//
// S is a separator macro called with no arguments (SESSION_PP_COMMA or
// SESSION_PP_NOTHING). Up to eight arguments.

#define SESSION_PP_CAT(a, b) SESSION_PP_CAT_(a, b)
#define SESSION_PP_CAT_(a, b) a##b

#define SESSION_PP_COUNT(...) SESSION_PP_COUNT_(__VA_ARGS__ __VA_OPT__(, ) 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define SESSION_PP_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, N, ...) N

#define SESSION_PP_COMMA() ,
#define SESSION_PP_NOTHING()

#define SESSION_PP_FE_0(M, S)
#define SESSION_PP_FE_1(M, S, x) M x
#define SESSION_PP_FE_2(M, S, x, ...) M x S() SESSION_PP_FE_1(M, S, __VA_ARGS__)
#define SESSION_PP_FE_3(M, S, x, ...) M x S() SESSION_PP_FE_2(M, S, __VA_ARGS__)
#define SESSION_PP_FE_4(M, S, x, ...) M x S() SESSION_PP_FE_3(M, S, __VA_ARGS__)
#define SESSION_PP_FE_5(M, S, x, ...) M x S() SESSION_PP_FE_4(M, S, __VA_ARGS__)
#define SESSION_PP_FE_6(M, S, x, ...) M x S() SESSION_PP_FE_5(M, S, __VA_ARGS__)
#define SESSION_PP_FE_7(M, S, x, ...) M x S() SESSION_PP_FE_6(M, S, __VA_ARGS__)
#define SESSION_PP_FE_8(M, S, x, ...) M x S() SESSION_PP_FE_7(M, S, __VA_ARGS__)

#define SESSION_PP_FOR_EACH(M, S, ...)                                                                                 \
    SESSION_PP_CAT(SESSION_PP_FE_, SESSION_PP_COUNT(__VA_ARGS__))(M, S __VA_OPT__(, ) __VA_ARGS__)

// What one (Type, Name) pair becomes.
#define SESSION_PP_TYPE(T, N) T
#define SESSION_PP_NAME(T, N) N
#define SESSION_PP_TEXT(T, N) #N
#define SESSION_PP_FIELD(T, N) T N{};
#define SESSION_PP_PARAM(T, N) ::Remote::In<T> N

// Lists of a method's arguments.
#define SESSION_PP_TYPES(...) SESSION_PP_FOR_EACH(SESSION_PP_TYPE, SESSION_PP_COMMA __VA_OPT__(, ) __VA_ARGS__)
#define SESSION_PP_NAMES(...) SESSION_PP_FOR_EACH(SESSION_PP_NAME, SESSION_PP_COMMA __VA_OPT__(, ) __VA_ARGS__)
#define SESSION_PP_TEXTS(...) SESSION_PP_FOR_EACH(SESSION_PP_TEXT, SESSION_PP_COMMA __VA_OPT__(, ) __VA_ARGS__)
#define SESSION_PP_FIELDS(...) SESSION_PP_FOR_EACH(SESSION_PP_FIELD, SESSION_PP_NOTHING __VA_OPT__(, ) __VA_ARGS__)
#define SESSION_PP_PARAMS(...) SESSION_PP_FOR_EACH(SESSION_PP_PARAM, SESSION_PP_COMMA __VA_OPT__(, ) __VA_ARGS__)
