/*
 * Builds converter records for the tests. The overload that takes an address as text converts it
 * through Ip and hands the rest to the numeric one, while fields of the other link kind keep the
 * record's defaults.
 */
#include "DriveRecords.h"

#include <arpa/inet.h>

namespace mtest {

uint32_t Ip(const char *text)
{
    in_addr a {};
    inet_pton(AF_INET, text, &a);
    return ntohl(a.s_addr);
}

tagConverterInfo UdpRecord(const std::string &name, const std::string &model, uint32_t ip, int port, int osciPort)
{
    tagConverterInfo r;
    r.strModel = model;
    r.strName = name;
    r.nLinkType = 1;
    r.nIPAddress = ip;
    r.nPort = port;
    r.nOsciPort = osciPort;
    return r;
}

tagConverterInfo UdpRecord(const std::string &name, const std::string &model, const char *ip, int port, int osciPort)
{
    return UdpRecord(name, model, Ip(ip), port, osciPort);
}

tagConverterInfo SerialRecord(const std::string &name, const std::string &model, int com, int station, int baud,
                              int dataBits, char parity, int stopBits)
{
    tagConverterInfo r;
    r.strModel = model;
    r.strName = name;
    r.nLinkType = 0;
    r.nComPort = com;
    r.nStation = station;
    r.nBaud = baud;
    r.nDataBits = dataBits;
    r.cParity = parity;
    r.nStopBits = stopBits;
    return r;
}

} // namespace mtest
