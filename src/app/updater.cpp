#include "app/updater.h"

#include "project/pending.h"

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

void Updater::check(bool manual)
{
    // pending: the signed manifest check
    logPendingCall("check", {manual});
}

void Updater::check()
{
    check(false);
}

void Updater::download()
{
    // pending: the installer download
    logPendingCall("download");
}

void Updater::cancel()
{
    // pending: the installer download
    logPendingCall("cancel");
}

void Updater::dismiss()
{
    // pending: the offer's notice and its settings key
    logPendingCall("dismiss");
}

bool Updater::install()
{
    // pending: starting the verified installer
    logPendingCall("install");
    return false;
}

QString Updater::current() const
{
    return QCoreApplication::applicationVersion();
}

} // namespace Studio
