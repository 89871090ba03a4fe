// Prints where Studio::ffmpegPath finds ffmpeg for a program in this folder.
#include "media/tools.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << Studio::ffmpegPath() << '\n';
    return 0;
}
