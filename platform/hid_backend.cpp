#include "hid_backend.h"

void HidBackend::processArrivals() {
    for (int arrivals = takeArrivals(); arrivals > 0; --arrivals) {
        for (Observer* observer : observers_) {
            observer->hidDeviceArrived();
        }
    }
}
