#include "host/plugins/native_plugins.h"

#include "host/log.h"
#include "host/owner_only.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <QSettings>

namespace dovrin::host::plugins {
namespace {

class SettingsPreferences final : public platform::Preferences {
public:
    // The store holds the account's e-mail: its folder and file are made the owner's alone
    // before the first write, so no moment finds them readable to all.
    SettingsPreferences()
    {
        const QString folder = QFileInfo(settings_.fileName()).absolutePath();
        // The store's own folder only, never the configuration folder every program shares.
        if (folder != QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            makeOwnerOnlyFolder(folder);
    }

    std::optional<QString> getString(const QString& key) const override
    {
        const QVariant v = settings_.value(key);
        if (!v.isValid() || v.typeId() != QMetaType::QString)
            return std::nullopt;
        return v.toString();
    }
    std::optional<bool> getBool(const QString& key) const override
    {
        const QVariant v = settings_.value(key);
        if (!v.isValid())
            return std::nullopt;
        // INI files hand booleans back as text.
        if (v.typeId() == QMetaType::Bool)
            return v.toBool();
        const QString s = v.toString();
        if (s == QLatin1String("true"))
            return true;
        if (s == QLatin1String("false"))
            return false;
        return std::nullopt;
    }
    std::optional<std::int64_t> getInt(const QString& key) const override
    {
        const QVariant v = settings_.value(key);
        // A flag is no number, here as after a restart, when it comes back as the text "true".
        if (!v.isValid() || v.typeId() == QMetaType::Bool)
            return std::nullopt;
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        return ok ? std::optional<std::int64_t>(n) : std::nullopt;
    }
    bool setString(const QString& key, const QString& value) override { return write(key, value); }
    bool setBool(const QString& key, bool value) override { return write(key, value); }
    bool setInt(const QString& key, std::int64_t value) override { return write(key, qlonglong(value)); }
    bool remove(const QString& key) override
    {
        settings_.remove(key);
        return synced(key);
    }
    bool contains(const QString& key) const override { return settings_.contains(key); }

private:
    bool write(const QString& key, const QVariant& value)
    {
        settings_.setValue(key, value);
        return synced(key);
    }
    // The key names the setting; its value may be a session and stays out of the log.
    bool synced(const QString& key)
    {
        settings_.sync();
        keepFileToOwner(settings_.fileName());
        if (settings_.status() == QSettings::NoError)
            return true;
        qCInfo(lcHost).noquote() << "cannot store the preference" << key << "in" << settings_.fileName()
                                 << (settings_.status() == QSettings::AccessError ? "(no access)" : "(format error)");
        return false;
    }
    mutable QSettings settings_;
};

} // namespace

std::shared_ptr<platform::Preferences> createPreferences() { return std::make_shared<SettingsPreferences>(); }

} // namespace dovrin::host::plugins
