// How the results layer's calls fail: they return false (or nothing) and put what went wrong,
// in words for the user, in *error when the caller asks for it.
#pragma once

#include <QString>

namespace results {

inline bool Fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

} // namespace results
