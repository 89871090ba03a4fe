#include "app/updater.h"

#include <QCoreApplication>

namespace Studio {

Updater::Updater(QObject* parent)
    : QObject(parent)
{
}

Updater::~Updater() = default;

void Updater::start()
{
    // pending: the first check after 4000 ms and then every 900000 ms; until then
    // no update is ever offered
}

QString Updater::current() const
{
    return QCoreApplication::applicationVersion();
}

} // namespace Studio
