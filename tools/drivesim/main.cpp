// drivesim: plays drives until SIGINT or SIGTERM.
//
//   drivesim [--pty] [--link PATH] [--station N]... [--udp IP[:DATA[:OSC]]]...
//            [--model NAME] [--reg FIRST=V[,V...]]... [--strict]
//            [--fault KIND[:PARAM[:TIMES]]]... [--oscillo MS[:CHANNELS]] [--log]
//            [--database DIR]
//
// --model names "generic" or a demo model of the Database folder (beside
// the program, else dist/Database of the source tree; --database names another).
// It prints "PTY <path>" and "UDP <ip> <data port> <oscilloscope port>" for each
// line it serves, then "READY", one per line, and flushes.
#include "ProgramModels.h"
#include "drivesim.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The type a signal handler may portably write; the main loop polls it, and all cleanup happens
// there.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

// Returns the exit code for a bad command line, 2, so callers can return it directly; a line that
// cannot be served gives 1.
int Usage()
{
    std::fprintf(stderr,
                 "usage: drivesim [--pty] [--link PATH] [--station N]... [--udp IP[:DATA[:OSC]]]...\n"
                 "                [--model NAME] [--reg FIRST=V[,V...]]... [--strict]\n"
                 "                [--fault KIND[:PARAM[:TIMES]]]... [--oscillo MS[:CHANNELS]] [--log]\n"
                 "                [--database DIR]\n");
    return 2;
}

// Base 0 takes decimal, hex and octal: "0x10" gives 16 and "010" gives 8. The whole text must be a
// number, so "12a" fails. out is overwritten even on failure.
bool ParseNumber(const std::string &text, long &out)
{
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would reject
    // a good number.
    errno = 0;
    out = std::strtol(text.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0' && !text.empty();
}

struct RegLoad {
    uint32_t first;
    std::vector<uint16_t> values;
};

// Zero point of the WRITE times, shared by all drives so that their lines can be compared.
const auto g_start = std::chrono::steady_clock::now();

// printed is the number of entries already shown for this drive. It is kept by the caller and
// advanced here, so each call prints just the new ones; this relies on the log not being cleared
// in between.
void PrintLog(const drivesim::SimDrive &drive, size_t &printed)
{
    auto log = drive.Log();
    for (; printed < log.size(); ++printed) {
        const auto &r = log[printed];
        std::printf("REQ %s address=%u fn=%u reg=0x%X count=%u fault=%s\n", r.udp ? "udp" : "serial",
                    unsigned(r.address), unsigned(r.function), unsigned(r.reg), unsigned(r.count),
                    drivesim::FaultKindName(r.fault).c_str());
        // Each register written, with the milliseconds since the start.
        if (r.function == 6 || r.function == 7 || r.function == 16) {
            const long long ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(r.time - g_start).count();
            for (size_t k = 0; k < r.data.size(); ++k)
                std::printf("WRITE t=%lld address=%u reg=0x%X value=%u\n", ms, unsigned(r.address),
                            unsigned(r.reg + k), unsigned(r.data[k]));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    bool pty = false, log = false, strict = false;
    std::string link, model = "generic", database;
    std::vector<long> stations;
    std::vector<std::string> udps;
    std::vector<RegLoad> regs;
    std::vector<drivesim::Fault> faults;
    long oscilloMs = 0, oscilloChannels = 1;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the option's value and moves i past it. At the end of the arguments it returns
        // false, so the else-if chain falls through to Usage: a trailing "--link" is an error.
        auto next = [&](std::string &out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--pty") {
            pty = true;
        } else if (a == "--log") {
            log = true;
        } else if (a == "--strict") {
            strict = true;
        } else if (a == "--link" && next(v)) {
            link = v;
            pty = true;
        } else if (a == "--station" && next(v)) {
            long n;
            // The range of Modbus station addresses; it also makes the later casts to uint8_t
            // lossless.
            if (!ParseNumber(v, n) || n < 1 || n > 247)
                return Usage();
            stations.push_back(n);
            pty = true;
        } else if (a == "--udp" && next(v)) {
            udps.push_back(v);
        } else if (a == "--model" && next(v)) {
            model = v;
        } else if (a == "--database" && next(v)) {
            database = v;
        } else if (a == "--reg" && next(v)) {
            auto eq = v.find('=');
            long first;
            if (eq == std::string::npos || !ParseNumber(v.substr(0, eq), first))
                return Usage();
            RegLoad load {uint32_t(first), {}};
            std::string rest = v.substr(eq + 1);
            size_t pos = 0;
            // With <=, an empty last item is still looked at and rejected: "0x100=5," leaves pos
            // equal to the size, and ParseNumber refuses the empty text.
            while (pos <= rest.size()) {
                size_t comma = rest.find(',', pos);
                long value;
                // Without a further comma the count is npos - pos, which substr cuts to the end of
                // the text.
                if (!ParseNumber(rest.substr(pos, comma - pos), value))
                    return Usage();
                // Keeps the low 16 bits, so -1 loads 65535.
                load.values.push_back(uint16_t(value));
                if (comma == std::string::npos)
                    break;
                pos = comma + 1;
            }
            regs.push_back(load);
        } else if (a == "--fault" && next(v)) {
            drivesim::Fault f;
            std::vector<std::string> parts;
            size_t pos = 0;
            // Splits at the colons, keeping empty fields: "KIND::3" gives "KIND", "" and "3".
            // There is at least one part, so parts[0] is valid.
            while (true) {
                size_t c = v.find(':', pos);
                parts.push_back(v.substr(pos, c - pos));
                if (c == std::string::npos)
                    break;
                pos = c + 1;
            }
            f.kind = drivesim::FaultKindFromName(parts[0]);
            long n;
            // None is accepted only when spelled out; from another name it means the name is
            // unknown.
            if (f.kind == drivesim::FaultKind::None && parts[0] != "none")
                return Usage();
            // A field that is not a number keeps the default, so "KIND::3" sets times without
            // touching param.
            if (parts.size() > 1 && ParseNumber(parts[1], n))
                f.param = int(n);
            f.times = -1;
            if (parts.size() > 2 && ParseNumber(parts[2], n))
                f.times = int(n);
            faults.push_back(f);
        } else if (a == "--oscillo" && next(v)) {
            auto c = v.find(':');
            if (!ParseNumber(v.substr(0, c), oscilloMs) ||
                (c != std::string::npos && !ParseNumber(v.substr(c + 1), oscilloChannels)))
                return Usage();
        } else {
            return Usage();
        }
    }
    if (!pty && udps.empty())
        return Usage();
    // A pseudo-terminal asked for without --station gets one drive, station 1.
    if (pty && stations.empty())
        stations.push_back(1);

    // Done after all arguments are read, so --database and --model may come in either order. The
    // folder's models must be registered before the name is looked up.
    if (database.empty())
        database = drivesim::DefaultDatabaseFolder();
    drivesim::RegisterProgramModels(database);
    const std::vector<std::string> models = drivesim::DriveModelNames();
    if (std::find(models.begin(), models.end(), model) == models.end()) {
        std::fprintf(stderr, "%s\n", drivesim::UnknownModelText(model, database).c_str());
        return 2;
    }

    // Run for each drive before its server starts, so the first request already meets the complete
    // setup. The model is loaded first and the --reg values after it, in command-line order.
    auto setup = [&](drivesim::SimDrive &d) {
        drivesim::LoadDriveModel(model, d.Registers());
        d.Registers().SetStrict(strict);
        for (const auto &r : regs)
            d.Registers().Load(r.first, r.values);
        for (const auto &f : faults)
            d.AddFault(f);
    };

    // Installed before anything is served: a signal during startup then skips the main loop and
    // still reaches the cleanup at the end.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    std::unique_ptr<drivesim::ModbusServer> modbus;
    if (pty) {
        modbus = std::make_unique<drivesim::ModbusServer>();
        for (long s : stations)
            setup(modbus->AddDrive(uint8_t(s)));
        if (!modbus->Start()) {
            std::fprintf(stderr, "drivesim: cannot create a pseudo-terminal\n");
            return 1;
        }
        // symlink fails if the path exists, so a link left by an earlier run is removed first.
        // This deletes a plain file of that name too.
        if (!link.empty()) {
            ::unlink(link.c_str());
            if (::symlink(modbus->SlavePath().c_str(), link.c_str()) != 0) {
                std::fprintf(stderr, "drivesim: cannot link %s\n", link.c_str());
                return 1;
            }
        }
        std::printf("PTY %s\n", modbus->SlavePath().c_str());
    }
    std::vector<std::unique_ptr<drivesim::UdpServer>> servers;
    for (const auto &u : udps) {
        std::string ip = u;
        long data = 6000, osc = 6001;
        auto c1 = u.find(':');
        if (c1 != std::string::npos) {
            ip = u.substr(0, c1);
            auto c2 = u.find(':', c1 + 1);
            if (!ParseNumber(u.substr(c1 + 1, c2 - c1 - 1), data) ||
                (c2 != std::string::npos && !ParseNumber(u.substr(c2 + 1), osc)))
                return Usage();
        }
        auto server = std::make_unique<drivesim::UdpServer>(ip, uint16_t(data), uint16_t(osc));
        setup(server->Drive());
        if (!server->Start()) {
            std::fprintf(stderr, "drivesim: cannot bind %s ports %ld and %ld\n", ip.c_str(), data, osc);
            return 1;
        }
        std::printf("UDP %s %ld %ld\n", ip.c_str(), data, osc);
        servers.push_back(std::move(server));
    }
    std::printf("READY\n");
    // Output to a pipe is buffered in blocks, so without the flush a program waiting for READY
    // would not see it.
    std::fflush(stdout);

    // One counter per drive, stations first and then the UDP drives; the log loop below must walk
    // them in the same order.
    std::vector<size_t> printed(servers.size() + stations.size(), 0);
    bool streaming = false;
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The stream goes to the host that spoke to the drive last.
        if (oscilloMs > 0 && !streaming) {
            // The address comes from the last logged request, so a drive nobody has spoken to has
            // no target yet and the check is repeated in the next round.
            for (auto &s : servers) {
                auto l = s->Drive().Log();
                if (!l.empty()) {
                    s->StartOscilloStream(l.back().address, int(oscilloChannels), int(oscilloMs));
                    streaming = true;
                }
            }
        }
        if (log) {
            size_t k = 0;
            if (modbus)
                for (long s : stations)
                    PrintLog(*modbus->FindDrive(uint8_t(s)), printed[k++]);
            for (auto &s : servers)
                PrintLog(s->Drive(), printed[k++]);
            std::fflush(stdout);
        }
    }
    // The servers go first and the link last, so that no link to a vanished pseudo-terminal stays
    // behind.
    servers.clear();
    modbus.reset();
    if (!link.empty())
        ::unlink(link.c_str());
    return 0;
}
