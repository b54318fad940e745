// QUARNEL_API marks what the library exports: the public classes and
// functions of the headers in <quarnel/...>, and nothing else. The library
// is built with hidden visibility, so everything without the mark stays
// inside it.
//
// - The library's own build defines QUARNEL_BUILDING.
// - A caller of the static library gets QUARNEL_STATIC from its CMake
//   target or pkg-config (on Windows the static library takes no
//   dllimport).
// - A caller of the shared library needs neither.
//
// TQuarnel and TComponent are exported member by member where that is the
// only way to keep a member out (Windows): QUARNEL_CLASS_API marks the
// class (its vtable and type information), QUARNEL_MEMBER_API each exported
// member, and QUARNEL_LOCAL a private member that stays inside the library.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(QUARNEL_BUILDING)
#define QUARNEL_API __declspec(dllexport)
#elif defined(QUARNEL_STATIC)
#define QUARNEL_API
#else
#define QUARNEL_API __declspec(dllimport)
#endif
#define QUARNEL_CLASS_API
#define QUARNEL_MEMBER_API QUARNEL_API
#define QUARNEL_LOCAL
#elif defined(__GNUC__) || defined(__clang__)
#define QUARNEL_API __attribute__((visibility("default")))
#define QUARNEL_CLASS_API QUARNEL_API
#define QUARNEL_MEMBER_API
#define QUARNEL_LOCAL __attribute__((visibility("hidden")))
#else
#define QUARNEL_API
#define QUARNEL_CLASS_API
#define QUARNEL_MEMBER_API
#define QUARNEL_LOCAL
#endif
