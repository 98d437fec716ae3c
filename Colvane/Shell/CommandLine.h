#pragma once
// The command line: "--help", "--datapath DIR", "--showlogfile" and "--no-browser". Parsed
// once, on first demand; a command line that cannot be parsed is reported,
// never thrown, and the program goes on as if no option had been given.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Colvane {

class CommandLineOptions {
public:
    // The arguments as main received them; nothing is parsed yet.
    CommandLineOptions(int argc, const char* const* argv);
    ~CommandLineOptions();
    CommandLineOptions(const CommandLineOptions&) = delete;
    CommandLineOptions& operator=(const CommandLineOptions&) = delete;

    // Parses once; later calls do nothing, also after a failure.
    void ParseCommandLine();

    // Whether "help" was given; when it was, writes the options description
    // followed by "\n" to out.
    bool HelpRequested(std::ostream& out);
    bool ShowLogFileRequested();
    // Whether "no-browser" was given: the display's address is printed, no
    // browser is started.
    bool NoBrowserRequested();
    // The "datapath" value; empty when not given.
    std::string GetDataPathOption();

    // What parsing found wrong (unknown or malformed options, unexpected
    // arguments), one text each, in the order found.
    const std::vector<std::string>& GetErrors();

    // The options description as "--help" prints it, with the environment
    // variables the program reads.
    std::string Describe() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process-wide options of the program's own command line. SetProgramArguments
// is called first thing in main.
void SetProgramArguments(int argc, const char* const* argv);
CommandLineOptions& GetCommandLineOptions();

}  // namespace Colvane
