// Drive records of a project, as the project's dialogs fill them in.
#pragma once

#include "projstore/CProjectFile.h"

#include <cstdint>
#include <string>

namespace mtest {

// The address in host byte order of a dotted IPv4 text.
uint32_t Ip(const char *text);

// A drive over UDP: data on port, oscilloscope on osciPort.
tagConverterInfo UdpRecord(const std::string &name, const std::string &model, uint32_t ip, int port, int osciPort);
tagConverterInfo UdpRecord(const std::string &name, const std::string &model, const char *ip, int port, int osciPort);
// A drive at a station of a serial line.
tagConverterInfo SerialRecord(const std::string &name, const std::string &model, int com, int station,
                              int baud = 19200, int dataBits = 8, char parity = 'n', int stopBits = 1);

} // namespace mtest
