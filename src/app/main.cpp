/*
 * Given "--script FILE", runs that script without a window, writing to the standard streams; with
 * no arguments, opens the main window; any other arguments print the usage and return 2.
 */
#include "app/MainWindow.h"
#include "commands/ScriptRunner.h"
#include "platform/ParallelFor.h"

#include <QApplication>
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--script") == 0)
        return kalvon::runScriptFile(argv[2], std::cout, std::cerr);
    if (argc != 1) {
        std::cerr << "usage: kalvon [--script FILE]\n";
        return 2;
    }
    kalvon::boundRetainedMemory();
    QApplication app(argc, argv);
    kalvon::MainWindow window;
    window.show();
    return app.exec();
}
