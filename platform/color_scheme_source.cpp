/*
 * Emits schemeChanged only when the stored scheme actually changes, so repeating a value stays
 * silent.
 */
#include "color_scheme_source.h"

void FixedColorSchemeSource::setScheme(Scheme scheme) {
    if (scheme != scheme_) {
        scheme_ = scheme;
        emit schemeChanged(scheme_);
    }
}
