// SPDX-License-Identifier: Apache-2.0
// The window's command line: what each command line asks for, read before
// any display is opened; the stack an option chooses, over KAVROLEN_SIMULATE;
// and Qt's own options, which the reading steps over and QApplication itself
// takes off the command line.
#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "app/backend_choice.h"
#include "app/startup.h"

using namespace kavrolen;
using namespace kavrolen::app;

namespace {

// argv of a command line, with the program's name in front.
class Argv {
public:
    explicit Argv(const QStringList& arguments) {
        storage_.push_back("kavrolen");
        for (const QString& argument : arguments) {
            storage_.push_back(argument.toStdString());
        }
        for (std::string& argument : storage_) {
            pointers_.push_back(argument.data());
        }
        pointers_.push_back(nullptr);
    }
    int& argc() {
        count_ = static_cast<int>(storage_.size());
        return count_;
    }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
    int count_ = 0;
};

WindowCommandLine parse(const QStringList& arguments) {
    Argv line(arguments);
    return parseWindowCommandLine(line.argc(), line.argv());
}

// Every Qt option the reading knows that Qt takes on every platform, with a
// value where it needs one, around the window's own --demo.
const QStringList kWithQtOptions = {"-platform",        "offscreen",       "-platformpluginpath",
                                    "/nonexistent",     "--platformtheme", "none",
                                    "-qwindowgeometry", "640x480+10+10",   "-qwindowicon",
                                    "icon.png",         "-qwindowtitle",   "Title",
                                    "-reverse",         "--demo",          "-session",
                                    "session-1",        "-style",          "fusion",
                                    "--style=fusion",   "-widgetcount"};

// What QApplication left of kWithQtOptions (set in main()).
QStringList leftByQt;

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void actions_data();
    void actions();
    void stackOptions();
    void optionWinsOverVariable();
    void qtTakesWhatTheReadingStepsOver();
};

void CommandLineTest::actions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    // A part of the error's text for a usage error.
    QTest::addColumn<QString>("error");
    using A = WindowCommandLine::Action;
    QTest::newRow("nothing") << QStringList{} << int(A::Run) << "";
    QTest::newRow("exitall") << QStringList{"-exitall"} << int(A::ExitAll) << "";
    QTest::newRow("exitall, capitals") << QStringList{"-EXITALL"} << int(A::ExitAll) << "";
    QTest::newRow("exitall with more")
        << QStringList{"-exitall", "now"} << int(A::UsageError) << "-exitall";
    QTest::newRow("exitall after an option")
        << QStringList{"--demo", "-ExitAll"} << int(A::UsageError) << "-exitall";
    QTest::newRow("help") << QStringList{"--help"} << int(A::Help) << "";
    QTest::newRow("-h") << QStringList{"-h"} << int(A::Help) << "";
    QTest::newRow("help after options")
        << QStringList{"--demo", "-style", "fusion", "--help"} << int(A::Help) << "";
    QTest::newRow("version") << QStringList{"--version"} << int(A::Version) << "";
    QTest::newRow("version, then more") << QStringList{"--version", "x"} << int(A::Version) << "";
    // Left to right, as kavrolen-cli reads its options.
    QTest::newRow("unknown before help")
        << QStringList{"--bogus", "--help"} << int(A::UsageError) << "unknown option --bogus";
    QTest::newRow("unknown single hyphen")
        << QStringList{"-x"} << int(A::UsageError) << "unknown option -x";
    QTest::newRow("a file") << QStringList{"stack.json"} << int(A::UsageError)
                            << "unexpected argument stack.json";
    QTest::newRow("simulate without file")
        << QStringList{"--simulate"} << int(A::UsageError) << "--simulate needs a fixture file";
    QTest::newRow("simulate with an empty name")
        << QStringList{"--simulate="} << int(A::UsageError) << "--simulate needs a fixture file";
    QTest::newRow("two stacks") << QStringList{"--demo", "--simulate", "a.json"}
                                << int(A::UsageError) << "choose one stack";
    QTest::newRow("demo twice") << QStringList{"--demo", "--demo"} << int(A::UsageError)
                                << "choose one stack";
    QTest::newRow("Qt option without its value")
        << QStringList{"--demo", "-style"} << int(A::UsageError) << "-style needs a value";
    // Forms Qt does not take: it would leave them on the command line.
    QTest::newRow("platform=") << QStringList{"-platform=xcb"} << int(A::UsageError)
                               << "unknown option -platform=xcb";
    QTest::newRow("reverse=") << QStringList{"-reverse=1"} << int(A::UsageError)
                              << "unknown option -reverse=1";
    QTest::newRow("Qt options") << kWithQtOptions << int(A::Run) << "";
    // A Qt option's value is never read as an option of the window.
    QTest::newRow("value like an option")
        << QStringList{"-qwindowtitle", "--help"} << int(A::Run) << "";
}

void CommandLineTest::actions() {
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, error);
    const WindowCommandLine line = parse(arguments);
    QCOMPARE(int(line.action), action);
    if (error.isEmpty()) {
        QVERIFY2(line.error.empty(), line.error.c_str());
    } else {
        QVERIFY2(QString::fromStdString(line.error).contains(error), line.error.c_str());
        // One line, which the program puts after its name.
        QVERIFY(line.error.find('\n') == std::string::npos);
    }
}

void CommandLineTest::stackOptions() {
    QVERIFY(!parse({}).stack);
    const WindowCommandLine demo = parse({"-style", "fusion", "--demo"});
    QVERIFY(demo.stack);
    QCOMPARE(demo.stack->kind, UsbStackKind::Demo);
    // A file named "demo" is a file here, as in kavrolen-cli.
    for (const QStringList& arguments :
         {QStringList{"--simulate", "demo"}, QStringList{"--simulate=demo"}}) {
        const WindowCommandLine file = parse(arguments);
        QVERIFY(file.stack);
        QCOMPARE(file.stack->kind, UsbStackKind::Fixture);
        QCOMPARE(file.stack->fixturePath, std::string("demo"));
    }
    QVERIFY(!parse({"--demo"}).displayNamed);
    QVERIFY(parse({"-platform", "offscreen"}).displayNamed);
    QVERIFY(parse({"--display", ":3"}).displayNamed);
    QVERIFY(!parse({"-qwindowtitle", "-platform"}).displayNamed);

    // No display without one in the environment or on the command line.
    const EnvironmentLookup none = [](const char*) -> const char* { return nullptr; };
    const EnvironmentLookup empty = [](const char*) { return ""; };
    const EnvironmentLookup x11 = [](const char* name) {
        return std::string(name) == "DISPLAY" ? ":0" : nullptr;
    };
    QVERIFY(!windowPlatformNamed(none, parse({"--demo"})));
    QVERIFY(!windowPlatformNamed(empty, parse({"--demo"})));
    QVERIFY(windowPlatformNamed(x11, parse({"--demo"})));
    QVERIFY(windowPlatformNamed(none, parse({"-platform", "offscreen"})));
}

void CommandLineTest::optionWinsOverVariable() {
    const auto variable = [](const char* value) {
        return [value](const char* name) -> const char* {
            return std::string(name) == "KAVROLEN_SIMULATE" ? value : nullptr;
        };
    };
    const QString missing = QStringLiteral("/nonexistent/stack.json");

    // The variable alone chooses.
    BackendSelection chosen = chooseWindowBackend(std::nullopt, variable("demo"));
    QCOMPARE(chosen.origin.kind, StackOrigin::Kind::Demo);
    chosen = chooseWindowBackend(std::nullopt, variable(nullptr));
    QCOMPARE(chosen.origin.kind, StackOrigin::Kind::Live);

    // --demo over a variable naming a file that is not there: no error.
    chosen = chooseWindowBackend(StackOption{UsbStackKind::Demo, {}},
                                 variable(missing.toUtf8().constData()));
    QCOMPARE(chosen.origin.kind, StackOrigin::Kind::Demo);
    QVERIFY2(chosen.note.empty(), chosen.note.c_str());

    // --simulate over the variable's demo: the option's file, named as the
    // option in what the user is told.
    chosen = chooseWindowBackend(StackOption{UsbStackKind::Fixture, missing.toStdString()},
                                 variable("demo"));
    QCOMPARE(chosen.origin.kind, StackOrigin::Kind::Fixture);
    QCOMPARE(QString::fromStdString(chosen.origin.fixturePath), missing);
    QCOMPARE(chosen.origin.namedBy, std::string("--simulate"));
    QVERIFY2(QString::fromStdString(chosen.note).startsWith("kavrolen: --simulate: "),
             chosen.note.c_str());
    QVERIFY(!chosen.origin.loadError.empty());
    QVERIFY(chosen.backend);

    chosen = chooseWindowBackend(std::nullopt, variable(missing.toUtf8().constData()));
    QCOMPARE(chosen.origin.namedBy, std::string("KAVROLEN_SIMULATE"));
}

void CommandLineTest::qtTakesWhatTheReadingStepsOver() {
    // Only the window's own option is left once QApplication took Qt's.
    QCOMPARE(leftByQt, QStringList{"--demo"});
    const WindowCommandLine again = parse(leftByQt);
    QCOMPARE(int(again.action), int(WindowCommandLine::Action::Run));
    QVERIFY(again.stack && again.stack->kind == UsbStackKind::Demo);
}

int main(int argc, char** argv) {
    // The window's command line goes to QApplication as the program's does;
    // the test's own arguments go to QTest.
    Argv given(kWithQtOptions);
    int& count = given.argc();
    QApplication application(count, given.argv());
    for (int i = 1; i < count; ++i) {
        leftByQt << QString::fromLocal8Bit(given.argv()[i]);
    }
    CommandLineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "command_line_test.moc"
