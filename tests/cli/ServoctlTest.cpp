/*
 * Runs servoctl's cli::Run in this process against the simulated adapter and a virtual clock, with
 * stdout and stderr caught in string streams. The tests check exit codes, messages, JSON
 * documents, the simulated memory kept in a file, dry runs and parameter files. The Servoctl
 * helper empties both streams before each Run, so each result holds only that call's output.
 * Folder gives a test a temporary directory of its own. One test also starts the built program
 * through a pipe and parses what it prints.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "JsonRead.h"
#include "cli/Servoctl.h"
#include "core/Clock.h"
#include "link/sim/SimulatedAdapter.h"

namespace servoprog::cli {
namespace {

using testing::JsonValue;
using testing::ParseJson;

// servoctl run in this process over the simulator, in virtual time.
struct Servoctl {
    Servoctl()
    {
        // environment holds pointers to this object's own members, so a Servoctl must stay where
        // it was built; a copy would still point at the original's streams and clock.
        environment.out = &out;
        environment.err = &err;
        environment.clock = &clock;
    }

    int Run(std::vector<std::string> args)
    {
        // str({}) empties each buffer, so output from an earlier Run in the same test is not found
        // again.
        out.str({});
        err.str({});
        return cli::Run(args, environment);
    }

    VirtualClock clock;
    std::ostringstream out, err;
    Environment environment;
};

// A folder of its own for the files one test makes, removed afterwards.
struct Folder {
    Folder()
    {
        // current_test_info is only set while a test runs, so a Folder must be made inside a test
        // body. The test name plus the process id keeps folders of parallel test processes apart.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::temp_directory_path()
            / ("servoctl-" + std::string(test->name()) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    // The destructor removes the folder and everything the test left in it.
    ~Folder() { std::filesystem::remove_all(path); }
    std::string File(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

TEST(ServoctlTest, CommandsEndWithTheirExitCodes)
{
    struct Case {
        const char* description;
        std::vector<std::string> args;
        int exit;
        const char* out;  // a text stdout contains
        const char* err;  // a text stderr contains
    };
    // The exit codes group the failures: 2 for a bad command line or value, 65 for a file that
    // cannot be used, 69 when no servo or adapter is there. An empty out or err text is always
    // found, since find("") returns 0, so "" checks nothing.
    const Case cases[] = {
        {"version", {"--version"}, 0, "servoctl 24.05", ""},
        {"help names the exit codes", {"--help"}, 0, "77 permission denied", ""},
        {"no command", {}, 2, "", "no command given"},
        {"unknown command", {"frobnicate"}, 2, "", "unknown command"},
        {"unknown family", {"--simulate", "999", "info"}, 2, "", "--simulate takes a servo family"},
        {"surplus argument", {"read", "extra"}, 2, "", "unexpected argument"},
        {"option of another command", {"--simulate", "850", "info", "--yes"}, 2, "", "--yes is an option of flash"},
        {"malformed --set", {"write", "--set", "rztrAngle"}, 2, "", "--set takes NAME=VALUE"},
        {"info", {"--simulate", "850", "info"}, 0, "name: DS850", ""},
        {"info of a 438", {"--simulate", "438", "info"}, 0, "family: 438", ""},
        {"no servo", {"--simulate", "none", "info"}, 69, "", "No servo answers"},
        {"list", {"--simulate", "850", "list"}, 0, "Servo Programmer V1.2 (simulated)\tok", ""},
        {"read prints the values", {"--simulate", "851", "read"}, 0, "rztrAngle", "Success read parameter!"},
        {"read of the reduced page", {"--simulate", "855", "read"}, 0, "ProPTL: ", ""},
        {"default", {"--simulate", "850", "default"}, 0, "", "Success to default!"},
        {"value out of range", {"--simulate", "850", "write", "--set", "rztrAngle=999"}, 2, "",
            "\"999\" is not allowed; give a whole number from"},
        {"unknown value", {"--simulate", "850", "write", "--set", "rztr2=3"}, 2, "", "No value \"rztr2\""},
        {"missing dump", {"--simulate", "850", "dump-write", "/nonexistent/x.svc"}, 65, "", "x.svc"},
        {"missing parameter file", {"--simulate", "850", "write", "/nonexistent/x.svo"}, 65, "", "x.svo"},
        {"missing image", {"--simulate", "850", "flash", "/nonexistent/x.sfw"}, 65, "", "x.sfw"},
    };
    for (const Case& c : cases) {
        // A fresh Servoctl per case gives each case a new clock, new streams and a new
        // environment.
        Servoctl servoctl;
        EXPECT_EQ(servoctl.Run(c.args), c.exit) << c.description << "\n" << servoctl.err.str();
        EXPECT_NE(servoctl.out.str().find(c.out), std::string::npos) << c.description << "\n" << servoctl.out.str();
        EXPECT_NE(servoctl.err.str().find(c.err), std::string::npos) << c.description << "\n" << servoctl.err.str();
    }
}

TEST(ServoctlTest, AdapterTroublesHaveTheirOwnExitCodes)
{
    struct Case {
        const char* description;
        bool plugged;
        link::ClaimError claim;
        int exit;
    };
    const Case cases[] = {
        {"no adapter", false, link::ClaimError::None, 69},
        {"permission denied", true, link::ClaimError::PermissionDenied, 77},
        {"cannot be opened", true, link::ClaimError::OpenFailed, 69},
    };
    for (const Case& c : cases) {
        for (const char* command : {"info", "list"}) {
            Servoctl servoctl;
            // No --simulate is given here, so the controller comes from this factory. The factory
            // captures c and servoctl by reference, which stays valid because Run calls it inside
            // this loop body.
            servoctl.environment.makeController = [&] {
                // plugged false simulates an adapter that is not connected; the claim error
                // decides what happens when a plugged adapter is opened.
                auto adapter = std::make_unique<link::SimulatedAdapter>(servoctl.clock, c.plugged);
                adapter->SetClaimError(c.claim);
                return adapter;
            };
            // Both info and list must give the same exit code for each adapter trouble.
            EXPECT_EQ(servoctl.Run({command}), c.exit) << c.description << " " << command << "\n" << servoctl.err.str();
        }
    }
}

TEST(ServoctlTest, JsonDocumentsHaveStableKeys)
{
    Servoctl servoctl;
    ASSERT_EQ(servoctl.Run({"--simulate", "850", "read", "--json"}), 0) << servoctl.err.str();
    EXPECT_EQ(servoctl.err.str(), "") << "log lines go into the document";
    const JsonValue read = ParseJson(servoctl.out.str());
    EXPECT_EQ(read["command"].text, "read");
    EXPECT_TRUE(read["ok"].boolean);
    // JSON numbers are read as doubles, which hold these small whole numbers exactly.
    EXPECT_EQ(read["exitCode"].number, 0);
    EXPECT_EQ(read["servo"]["family"].number, 850);
    EXPECT_EQ(read["servo"]["name"].text, "DS850");
    const JsonValue& first = read["values"].items.at(0);
    EXPECT_EQ(first["name"].text, "rztrAngle");
    // The caption is the control's label followed by the same text as value.
    EXPECT_EQ(first["caption"].text, "Servo Angle: " + first["value"].text);
    EXPECT_EQ(read["log"].items.back().text, "Success read parameter!");

    // --json may stand before or after the command, as the two runs show. A refused write still
    // prints a JSON document on stdout, with the exit code repeated inside it.
    ASSERT_EQ(servoctl.Run({"--json", "--simulate", "850", "write", "--set", "rztrAngle=9999"}), 2);
    const JsonValue refused = ParseJson(servoctl.out.str());
    EXPECT_FALSE(refused["ok"].boolean);
    EXPECT_EQ(refused["exitCode"].number, 2);
    EXPECT_NE(refused["error"].text.find("rztrAngle: \"9999\" is not allowed"), std::string::npos);
}

TEST(ServoctlTest, AWrittenValueIsReadBackFromTheKeptMemory)
{
    Folder folder;
    const std::string memory = folder.File("servo.mem");
    Servoctl servoctl;
    // Several --set options in one write are applied together.
    ASSERT_EQ(servoctl.Run({"--simulate", "850", "--sim-memory", memory, "write", "--set", "rztrAngle=120",
                  "--set", "cbbLostPPM=Keep Position"}),
        0)
        << servoctl.err.str();
    EXPECT_NE(servoctl.err.str().find("Success write parameter!"), std::string::npos);
    // A second Run with the same --sim-memory file must show the value written by the first.
    ASSERT_EQ(servoctl.Run({"--simulate", "850", "--sim-memory", memory, "read", "--json"}), 0);
    const JsonValue read = ParseJson(servoctl.out.str());
    EXPECT_EQ(read["values"].items.at(0)["value"].text, "120");
    bool keep = false;
    for (const JsonValue& value : read["values"].items)
        keep = keep || (value["name"].text == "cbbLostPPM" && value["value"].text == "Keep Position");
    EXPECT_TRUE(keep);
}

TEST(ServoctlTest, DryRunPrintsTheBytesThatWouldChangeAndWritesNothing)
{
    Folder folder;
    const std::string memory = folder.File("servo.mem");
    Servoctl servoctl;
    // A read leaves the memory file in place, and its bytes become the image to compare against
    // after the dry run.
    ASSERT_EQ(servoctl.Run({"--simulate", "850", "--sim-memory", memory, "read"}), 0);
    std::ifstream before(memory, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());

    ASSERT_EQ(servoctl.Run({"--simulate", "850", "--sim-memory", memory, "write", "--set", "rztrAngle=120", "--dry-run"}), 0)
        << servoctl.err.str();
    // Angle and its companion byte: 100 (0x64) becomes 120 (0x78).
    EXPECT_EQ(servoctl.out.str(), "  4: 64 -> 78\n  5: 64 -> 78\n");
    // The memory file is unchanged byte for byte, and no success message was logged.
    std::ifstream after(memory, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), image);
    EXPECT_EQ(servoctl.err.str().find("Success write parameter!"), std::string::npos);
}

TEST(ServoctlTest, ReadSavesAParameterFile)
{
    Folder folder;
    const std::string file = folder.File("servo851");
    Servoctl servoctl;
    ASSERT_EQ(servoctl.Run({"--simulate", "851", "read", "-o", file}), 0) << servoctl.err.str();
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An 851 parameter file is 95 bytes long, and its last two bytes are the letters "V3".
    ASSERT_EQ(bytes.size(), 95u);
    EXPECT_EQ(bytes.substr(93), "V3");
    // The file is refused with exit 65 because it was read from an 851 while the simulated servo
    // is an 850.
    EXPECT_EQ(servoctl.Run({"--simulate", "850", "write", file}), 65) << "an 851 file is refused for an 850";
    EXPECT_NE(servoctl.err.str().find("Incorrect config file,please check it."), std::string::npos);
}

TEST(ServoctlTest, TheProgramRunsAsACommand)
{
    // The program runs through the shell with its log sent to /dev/null.
    const std::string command = std::string(SERVOCTL_PATH) + " --simulate 855 --log-file /dev/null info --json";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[512];
    // fread returns 0 at end of file or on an error, which ends the loop.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose returns a wait status, and WEXITSTATUS takes the program's exit code out of it.
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    const JsonValue info = ParseJson(text);
    EXPECT_EQ(info["servo"]["name"].text, "DS855");
}

}  // namespace
}  // namespace servoprog::cli
