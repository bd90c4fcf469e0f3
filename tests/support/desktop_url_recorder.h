#pragma once
// Stands in for the desktop's URL and file opener while it lives: whatever the code
// under test hands to QDesktopServices::openUrl is recorded instead of opened.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace dovrin::testing {

class DesktopUrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit DesktopUrlRecorder(QStringList schemes = {QStringLiteral("file"), QStringLiteral("http"),
                                                       QStringLiteral("https"), QStringLiteral("mailto")})
        : schemes_(std::move(schemes))
    {
        for (const QString& scheme : schemes_)
            QDesktopServices::setUrlHandler(scheme, this, "record");
    }
    ~DesktopUrlRecorder() override
    {
        for (const QString& scheme : schemes_)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> opened;

public Q_SLOTS:
    void record(const QUrl& url) { opened << url; }

private:
    QStringList schemes_;
};

} // namespace dovrin::testing
