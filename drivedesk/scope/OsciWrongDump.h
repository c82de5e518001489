// "WrongOsc.ows": the dump of a fault-waveform announcement the oscilloscope
// refused. Text with CR LF line ends: "WrongOsci:   0," and then one line
// per item of the packet: its 0-based channel, its second word and its 64
// samples, each an unsigned decimal followed by a comma.
#pragma once

#include "OsciTime.h"

#include "drivelink.h"

#include <QString>

#include <vector>

// The bytes of a dump of these items.
QByteArray FormatWrongOscDump(const std::vector<tagEthernetOscilloBody> &items);

// Writes the dump into the folder as "<yyyyMMddHHmmss>-<n>-WrongOsc.ows",
// starting with number *pNumber and counting up past names already taken,
// so an older dump is never overwritten; *pNumber is left at the number
// used. The path written, or empty when no file could be made.
QString WriteWrongOscDump(const QString &folder, const SYSTEMTIME &time, int *pNumber,
                          const std::vector<tagEthernetOscilloBody> &items);
