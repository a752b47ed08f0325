#pragma once

#include <cstdint>
#include <string>

// What a value of a settings file means where the window shows it, for example "a Maximum Brake
// Force of 75 %" for "MaxBrakeForce" 2500: the file keeps the brake force inverted, in hundredths
// of a percent taken away. `element` is the value's element name; empty for an unknown one.
std::string windowMeaning(const std::string& element, int32_t value);
