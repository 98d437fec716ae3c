#include "Colvane/Shell/CommandLine.h"

#include <sstream>

#include <boost/program_options.hpp>

namespace po = boost::program_options;

namespace Colvane {

namespace {

// What the program reads from its environment, printed after the options.
constexpr const char* kEnvironmentHelp = "Environment:\n"
                                         "  XDG_DATA_HOME            the data folder is $XDG_DATA_HOME/ORVE/Colvane\n"
                                         "                           (else ~/.local/share/ORVE/Colvane) unless\n"
                                         "                           --datapath names one\n"
                                         "  COLVANE_SERVER_LIST_URL  where the login form's server list comes from\n"
                                         "                           (default http://127.0.0.1:21080/requestsrv);\n"
                                         "                           plain HTTP only from this machine, else HTTPS\n";

}  // namespace

struct CommandLineOptions::Impl {
    std::vector<std::string> args;
    po::variables_map map;
    po::options_description description{"Allowed options", 80, 40};
    std::vector<std::string> errors;
    bool attempted = false;

    Impl()
    {
        description.add_options()("help", "produce help message")("datapath", po::value<std::string>(),
                                                                  "db and log path")(
            "showlogfile", po::bool_switch()->default_value(false),
            "show log file location")("no-browser", po::bool_switch()->default_value(false),
                                      "do not open a browser: print the display's address instead");
    }
};

CommandLineOptions::CommandLineOptions(int argc, const char* const* argv) : impl_(std::make_unique<Impl>())
{
    for (int i = 1; i < argc; ++i)
        impl_->args.emplace_back(argv[i] ? argv[i] : "");
}

CommandLineOptions::~CommandLineOptions() = default;

void CommandLineOptions::ParseCommandLine()
{
    Impl& d = *impl_;
    if (d.attempted)
        return;
    d.attempted = true;
    try {
        const po::parsed_options parsed = po::command_line_parser(d.args).options(d.description).run();
        // Words that are no option (a folder given without "--datapath") have
        // no place in the description: the parser hands them on unnamed.
        for (const po::option& option : parsed.options)
            if (option.position_key >= 0 || option.string_key.empty())
                for (const std::string& word : option.original_tokens)
                    d.errors.push_back("unexpected argument '" + word + "'");
        po::store(parsed, d.map);
        po::notify(d.map);
    } catch (const std::exception& e) {
        d.errors.emplace_back(e.what());
    }
}

bool CommandLineOptions::HelpRequested(std::ostream& out)
{
    ParseCommandLine();
    if (!impl_->map.count("help"))
        return false;
    out << Describe() << "\n";
    return true;
}

bool CommandLineOptions::ShowLogFileRequested()
{
    ParseCommandLine();
    auto it = impl_->map.find("showlogfile");
    return it != impl_->map.end() && it->second.as<bool>();
}

bool CommandLineOptions::NoBrowserRequested()
{
    ParseCommandLine();
    auto it = impl_->map.find("no-browser");
    return it != impl_->map.end() && it->second.as<bool>();
}

std::string CommandLineOptions::GetDataPathOption()
{
    ParseCommandLine();
    auto it = impl_->map.find("datapath");
    return it == impl_->map.end() ? std::string() : it->second.as<std::string>();
}

const std::vector<std::string>& CommandLineOptions::GetErrors()
{
    ParseCommandLine();
    return impl_->errors;
}

std::string CommandLineOptions::Describe() const
{
    std::ostringstream out;
    out << impl_->description << "\n" << kEnvironmentHelp;
    return out.str();
}

namespace {
std::unique_ptr<CommandLineOptions>& ProgramOptions()
{
    static std::unique_ptr<CommandLineOptions> options;
    return options;
}
}  // namespace

void SetProgramArguments(int argc, const char* const* argv)
{
    ProgramOptions() = std::make_unique<CommandLineOptions>(argc, argv);
}

CommandLineOptions& GetCommandLineOptions()
{
    auto& options = ProgramOptions();
    if (!options)
        options = std::make_unique<CommandLineOptions>(0, nullptr);
    return *options;
}

}  // namespace Colvane
