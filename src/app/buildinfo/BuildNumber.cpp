/*
 * Hands out QUILLET_BUILD_NUMBER, which the build must define as a quoted string.
 */
#include "app/buildinfo/BuildNumber.h"

#ifndef QUILLET_BUILD_NUMBER
#define QUILLET_BUILD_NUMBER "-"
#endif

namespace quillet {

const char* BuildNumber() {
    return QUILLET_BUILD_NUMBER;
}

}  // namespace quillet
