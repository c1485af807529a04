/*
 * Checks picture names one path part at a time, so that a name cannot climb out of its folder
 * through "..".
 */
#include "engine/ui/Picture.h"

#include <cctype>

namespace quillet::ui {

bool Picture::ValidName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        // An empty part comes from a doubled slash, as in "a//b".
        if (part.empty() || part == "." || part == "..") return false;
        // Taken as unsigned because std::isalnum is undefined for negative char values, which
        // bytes above 127 can be.
        for (unsigned char c : part)
            if (!std::isalnum(c) && c != '_' && c != '-' && c != '.' && c != ' ') return false;
        start = end + 1;
    }
    return true;
}

}  // namespace quillet::ui
