/*
 * Turns command-line arguments into Options for the receiver simulator and holds its help text.
 * parseOptions looks each argument up in two tables built on each call. One holds flags that set a
 * bool; the other holds valued options whose setter lambdas parse and range-check the text through
 * toInteger or from_chars and write straight into the caller's Options by reference. A value comes
 * either after '=' in the same argument or as the next argument. Once every argument is consumed,
 * rules across options are checked; the first problem stops parsing with Error and a message, and
 * --help or -h stops it at once with Help.
 */
#include "Options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <map>

namespace sim {

namespace {

// Accepts only a whole decimal number within low and high, both included: from_chars takes no
// leading space or '+', so " 5", "+5" and "5x" all fail, and a number too large for long long also
// gives nullopt.
std::optional<long long> toInteger(const std::string &text, long long low, long long high)
{
    long long value = 0;
    const char *first = text.data();
    const char *last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    if (text.empty() || ec != std::errc() || end != last || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

// Membership in kRates is the only test; --baud accepts nothing else.
bool isRate(long long rate)
{
    return std::find(kRates.begin(), kRates.end(), rate) != kRates.end();
}

// The help text states ranges that parseOptions enforces, such as --baud through isRate and --rate
// from 0.1 to 50 or 0, so a change to one belongs in the other.
std::string usageText()
{
    return R"(Usage: rvf-receiver-sim --pty [options]
       rvf-receiver-sim --tcp PORT [--listen ADDR] [options]

A simulated GNSS receiver on a pseudo-terminal, speaking the receiver
protocols of RVF Utility (docs/receiver-protocol.md). It reads the speed the
other side set on the terminal and understands only bytes sent while that
speed equals its own rate; bytes at another speed are dropped unanswered.
The line starts at that rate. Once it stores an image (--image, or an
upload), it sends the image's output messages on its own (--rate).
With --tcp it is a receiver behind a serial-to-network adapter instead.

  --pty                    create a pseudo-terminal, print the device path of
                           its other end as the first line of standard output,
                           then serve until SIGTERM or SIGINT (exit 0)
  --tcp PORT               instead of a terminal, listen on TCP port PORT of
                           127.0.0.1 (0: a free port), print the address to
                           give as the program's port, tcp://127.0.0.1:PORT,
                           as the first line of standard output, then serve
                           one client at a time until SIGTERM or SIGINT: a
                           client that connects while another is served waits
                           until that one has gone. The connection has no
                           speed of its own, as an adapter set to the
                           receiver's rate: the receiver always understands
                           its client and sends its own output to it (--pace
                           still paces both ways at the receiver's rate)
  --listen ADDR            with --tcp, listen on ADDR (an IPv4 or IPv6
                           address) instead of 127.0.0.1; 0.0.0.0 or :: open
                           the simulator to the network
  --baud N                 the rate the receiver answers at when it starts
                           (1200 ... 115200, or 230400, 460800, 921600;
                           default 115200)
  --image FILE             a stored receiver image (.img): a download reads it
                           back, and its output messages are sent from the start
                           (an image that does not inspect cleanly gives a
                           warning and an empty store)
  --store FILE             where the user image of an upload (the container
                           entry of kind 7) is written, byte for byte as the .img
                           that was uploaded; after a successful upload that
                           image is also the one downloads read back
  --rate HZ                send every stored output message HZ times a second
                           (default 1; 0.1 to 50, or 0 for none), with values
                           that change as a receiver's do, while the line runs
                           at the receiver's rate; paused while a program
                           connects, downloads or uploads (and 3 s after).
                           Queries ($PKELQ,TITLE or the message's own query
                           command) get one sentence of the message; set
                           commands of input messages get its ack or nak
                           (docs/receiver-protocol.md)
  --flood                  send the rounds back to back instead (--rate is not
                           used): with --pace the output fills the line at its
                           wire speed (921600 baud: about 92 KB a second);
                           without it, as fast as the reader takes them
  --pace                   run the line at the wire speed of the current
                           rate (10 bits a byte) in both directions: a byte
                           sent to the receiver reaches it only once it could
                           have crossed the line, and what it sends leaves
                           no faster than the line carries it
  --no-detect              answer the ping and rate changes but never the
                           identify query
  --silent                 answer nothing and send nothing
  --corrupt-block N        send download block N with one payload byte changed
                           after its checksum was computed, every time
  --garble-block N         send download block N with a damaged block number
                           (and so a wrong checksum), every time
  --drop-block N           never answer the query for download block N
  --upload-result CODE     end every upload with this result code
  --memory BYTES           receiver memory (default 4194304); a larger upload
                           is refused with MEM (result 750)
  --upload-damage-block N  upload block N (from 0; -1: the last block) always
                           arrives damaged: answer CRC every time
  --upload-drop-block N    never answer upload block N (-1: the last)
  --upload-nak-block N     refuse upload block N (-1: the last) with NAK
  --log FILE               append every sentence received ("< " and the text as
                           it arrived) and sent ("> "; block replies in hex) to
                           FILE, one a line, without CR LF
  --link PATH              also make PATH a symbolic link to the terminal
                           (replacing a link that is there, never a file), and
                           remove it at the end: a port name that stays the
                           same when the simulator is started again

At the end, the last line of standard output counts what was sent whole:
"sent N sentences of its own output and M answers".
  --help                   show this text
)";
}

ParseOutcome parseOptions(const std::vector<std::string> &args, Options &options, std::string &error)
{
    using Setter = std::function<bool(const std::string &)>;
    // Setter for the download block options: accepts 0 to the largest uint32 and leaves target
    // unchanged when the text is rejected.
    const auto block = [](std::optional<std::uint32_t> &target) -> Setter {
        return [&target](const std::string &v) {
            const auto n = toInteger(v, 0, std::numeric_limits<std::uint32_t>::max());
            if (n)
                target = static_cast<std::uint32_t>(*n);
            return n.has_value();
        };
    };
    // Upload block setters also take -1; target is assigned even on rejection and so becomes
    // empty, but the false result ends parsing anyway.
    const auto uploadBlock = [](std::optional<long long> &target) -> Setter {
        return [&target](const std::string &v) {
            target = toInteger(v, -1, std::numeric_limits<std::uint32_t>::max());
            return target.has_value();
        };
    };
    // Text options reject only an empty value, though the value is stored before that check.
    const auto text = [](std::string &target) -> Setter {
        return [&target](const std::string &v) {
            target = v;
            return !v.empty();
        };
    };
    // Every setter captures options or one of its fields by reference, so each accepted value
    // lands in the caller's Options as soon as its argument is read.
    const std::map<std::string, Setter, std::less<>> valued = {
        {"--baud",
         [&](const std::string &v) {
             // The value must parse and be one of kRates; otherwise options.baud keeps whatever it
             // held before.
             const auto n = toInteger(v, 0, std::numeric_limits<int>::max());
             if (n && isRate(*n))
                 options.baud = static_cast<int>(*n);
             return n && isRate(*n);
         }},
        {"--tcp",
         [&](const std::string &v) {
             // Ports 0 through 65535 are accepted.
             const auto n = toInteger(v, 0, 65535);
             if (n)
                 options.tcpPort = static_cast<int>(*n);
             return n.has_value();
         }},
        {"--listen",
         [&](const std::string &v) {
             // listenGiven is set even for an empty address, which is then rejected; the check
             // after the loop uses it to require --tcp.
             options.listen = v;
             options.listenGiven = true;
             return !v.empty();
         }},
        {"--image", text(options.image)},
        {"--store", text(options.store)},
        {"--log", text(options.log)},
        {"--link", text(options.link)},
        {"--corrupt-block", block(options.corruptBlock)},
        {"--garble-block", block(options.garbleBlock)},
        {"--drop-block", block(options.dropBlock)},
        {"--upload-result",
         [&](const std::string &v) {
             const auto n = toInteger(v, 0, std::numeric_limits<int>::max());
             if (n)
                 options.uploadResult = static_cast<int>(*n);
             return n.has_value();
         }},
        {"--memory",
         [&](const std::string &v) {
             // The range rejects negative sizes, so the cast to uint64 never wraps.
             const auto n = toInteger(v, 0, std::numeric_limits<long long>::max());
             if (n)
                 options.memory = static_cast<std::uint64_t>(*n);
             return n.has_value();
         }},
        {"--rate",
         [&](const std::string &v) {
             // from_chars must consume the whole text; 0 is accepted on its own and anything else
             // must lie from 0.1 to 50, so "0.05" and "60" fail while "1e1" passes as 10, and NaN
             // fails every comparison.
             double hz = -1.0;
             const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), hz);
             const bool ok = ec == std::errc() && end == v.data() + v.size() && (hz == 0.0 || (hz >= 0.1 && hz <= 50.0));
             if (ok)
                 options.rate = hz;
             return ok;
         }},
        {"--upload-damage-block", uploadBlock(options.uploadDamageBlock)},
        {"--upload-drop-block", uploadBlock(options.uploadDropBlock)},
        {"--upload-nak-block", uploadBlock(options.uploadNakBlock)},
    };
    // Flags are plain switches; giving one twice only sets it true again.
    const std::map<std::string, bool *, std::less<>> flags = {
        {"--pty", &options.pty},
        {"--pace", &options.pace},
        {"--flood", &options.flood},
        {"--no-detect", &options.noDetect},
        {"--silent", &options.silent},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Only an argument starting with -- is split at its first '=': --rate=5 gives name --rate
        // and value 5, while --image= gives an empty value that its setter rejects.
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // Help wins as soon as it is reached; arguments before it have already been applied, and
        // any error among them has already returned.
        if (name == "--help" || name == "-h")
            return ParseOutcome::Help;
        // A flag written with =value is an error rather than being ignored.
        if (const auto flag = flags.find(name); flag != flags.end()) {
            if (value) {
                error = name + " takes no value";
                return ParseOutcome::Error;
            }
            *flag->second = true;
            continue;
        }
        const auto setter = valued.find(name);
        if (setter == valued.end()) {
            error = "unknown option " + name;
            return ParseOutcome::Error;
        }
        // Without '=', the next argument is the value whatever it looks like: --image --pace
        // stores "--pace" as the image file and leaves --pace unset.
        if (!value) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return ParseOutcome::Error;
            }
            value = args[++i];
        }
        // A setter that rejects its value may already have written it, so after Error the contents
        // of options are not a finished result.
        if (!setter->second(*value)) {
            error = "invalid value for " + name + ": " + *value;
            return ParseOutcome::Error;
        }
    }
    // Exactly one place to serve on is required; these checks run only after all arguments, so the
    // order the options were given in does not matter.
    if (!options.pty && !options.tcpPort) {
        error = "nothing to serve on: give --pty or --tcp PORT";
        return ParseOutcome::Error;
    }
    if (options.pty && options.tcpPort) {
        error = "give --pty or --tcp PORT, not both";
        return ParseOutcome::Error;
    }
    // --listen belongs with --tcp and --link with --pty only.
    if (options.listenGiven && !options.tcpPort) {
        error = "--listen goes with --tcp PORT";
        return ParseOutcome::Error;
    }
    if (!options.link.empty() && !options.pty) {
        error = "--link names the terminal; it goes with --pty";
        return ParseOutcome::Error;
    }
    return ParseOutcome::Run;
}

} // namespace sim
