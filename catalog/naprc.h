// A triple of coefficients of a device type, one value per way of connecting the device.
#pragma once

namespace catalog {

class TNaprC {
public:
    double Vniz = 1.0;   // water flows downwards
    double Vverx = 1.0;  // water flows upwards
    double NizNiz = 1.0; // connected bottom to bottom
};

} // namespace catalog
