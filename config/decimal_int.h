#pragma once

#include <cstdint>

#include <QStringView>

// A whole number as settings files hold it: optional blanks around it, an optional sign, and
// ASCII digits only.
struct DecimalInt {
    enum class Status { Ok, NotANumber, OutOfRange };
    Status status = Status::NotANumber;
    int32_t value = 0;
};

DecimalInt parseDecimalInt32(QStringView text);
