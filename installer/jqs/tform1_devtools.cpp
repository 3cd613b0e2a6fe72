// The developer packing tools on JQS's form: hidden buttons that make and
// check the payload, ".da" material packages, update files and Base64-of-zlib
// texts. Their fixed folders are drive paths of the developer's machine,
// mapped onto the local drive folders. Users cannot reach them.
#include "tform1.h"

#include "uzvcommon.h"
#include "zvdirdata.h"
#include "zvdrives.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QString drive(const char *path)
{
    return ZvDrives::map(QString::fromUtf8(path));
}

QByteArray readAll(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The file name up to its extension (".txt" alone for a name without one).
QString baseName(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QString() : info.fileName().left(info.fileName().indexOf(QLatin1Char('.') + suffix));
}

} // namespace

void TForm1::builddevtools()
{
    const char *captions[] = {"", "打包文件", "加密", "生成图片素材", "生成压缩下载文件", "解压更新文件",
                              "解压", "测试解压素材", "解密", "解压素材", "压缩素材"};
    for (int i = 1; i <= 10; ++i) {
        Button[i] = new QPushButton(QString::fromUtf8(captions[i]), i >= 8 ? Panel1 : this);
        Button[i]->setObjectName(QStringLiteral("Button%1").arg(i));
        Button[i]->hide();
    }
    // Button7 sits outside the visible part of the window.
    Button[7]->setGeometry(600, 20, 75, 25);
    Memo1 = new QPlainTextEdit(QStringLiteral("Memo1"), Panel1);
    Memo1->hide();

    connect(Button[1], &QPushButton::clicked, this, [this] {
        packPayload(drive("D:\\jq\\zvbrower\\"), drive("d:\\jq\\zvbrower\\xxx.da"));
    });
    connect(Button[2], &QPushButton::clicked, this, &TForm1::memoEncode);
    connect(Button[3], &QPushButton::clicked, this, [this] {
        packMaterial(drive("C:\\{a7684f6e-b1e0-4835-ad07-e6e2c0993984}\\resource\\2"),
                     drive("C:\\{a7684f6e-b1e0-4835-ad07-e6e2c0993984}\\resource\\1\\RUDFlash2.da"), false);
    });
    auto pickFolder = [this]() {
        const QString file = QFileDialog::getOpenFileName(this);
        return file.isEmpty() ? QString() : QFileInfo(file).path() + QLatin1Char('/');
    };
    connect(Button[4], &QPushButton::clicked, this, [this, pickFolder] {
        const QString folder = pickFolder();
        if (!folder.isEmpty())
            convertUpdateFiles(folder, QCoreApplication::applicationDirPath() + QLatin1Char('/'), true);
    });
    connect(Button[5], &QPushButton::clicked, this, [this, pickFolder] {
        const QString folder = pickFolder();
        if (!folder.isEmpty())
            convertUpdateFiles(folder, drive("E:\\jq\\"), false);
    });
    connect(Button[6], &QPushButton::clicked, this, [this] {
        QString decoded;
        if (!unpackMaterial(drive("C:\\doc\\drawer\\RUDFlash.da"), drive("C:\\doc\\flash\\"), &decoded))
            messagebox(this, QString::fromUtf8("温馨提示"), decoded);
    });
    connect(Button[7], &QPushButton::clicked, this, [this] {
        unpackMaterial(drive("C:\\doc\\drawer\\RUDEmail.da"), drive("C:\\doc\\image\\"));
    });
    connect(Button[8], &QPushButton::clicked, this, &TForm1::memoDecode);
    connect(Button[9], &QPushButton::clicked, this, [this] {
        QDir().mkpath(drive("C:\\TEST\\"));
        unpackMaterial(drive("c:\\1.txt"), drive("C:\\TEST\\"));
    });
    connect(Button[10], &QPushButton::clicked, this, [this] {
        const QString folder = drive("D:\\jq\\LAN\\question\\model\\Template\\tt");
        packMaterial(folder, folder + QStringLiteral("/tt.da"), true);
    });
}

bool TForm1::packPayload(const QString &folder, const QString &target)
{
    QByteArray payload;
    return ZvDirData::packPayload(folder, &payload) && writeAll(target, payload);
}

bool TForm1::packMaterial(const QString &folder, const QString &target, bool asLines)
{
    QByteArray text;
    if (!ZvDirData::packFolder(folder, &text))
        return false;
    if (asLines)
        return UZvCommon::SaveTextToFile(QString::fromLatin1(text), target);
    return writeAll(target, text);
}

bool TForm1::unpackMaterial(const QString &file, const QString &folder, QString *decoded)
{
    bool ok = false;
    const QByteArray text = readAll(file, &ok);
    if (!ok)
        return false;
    QString why;
    if (ZvDirData::unpackFolder(text, folder, &why))
        return true;
    if (decoded) {
        QByteArray bytes;
        ZvDirData::fromBase64Lines(text, &bytes);
        *decoded = QString::fromLocal8Bit(bytes);
    }
    return false;
}

void TForm1::memoEncode()
{
    const QByteArray compressed = UZvCommon::CompressStream(Memo1->toPlainText().toUtf8());
    Memo1->setPlainText(QString::fromLatin1(ZvDirData::toBase64Lines(compressed)));
}

void TForm1::memoDecode()
{
    QByteArray compressed;
    QByteArray plain;
    if (!ZvDirData::fromBase64Lines(Memo1->toPlainText().toLatin1(), &compressed)
        || !UZvCommon::DecompressStream(compressed, &plain)) {
        messagebox(this, QString::fromUtf8("温馨提示"), QString::fromUtf8("数据已损坏"));
        return;
    }
    Memo1->appendPlainText(QString::fromUtf8(plain));
}

bool TForm1::convertUpdateFiles(const QString &folder, const QString &target, bool packing)
{
    QStringList files;
    UZvCommon::ListFilesRecursive(folder, files);
    for (const QString &path : qAsConst(files)) {
        bool ok = false;
        const QByteArray bytes = readAll(path, &ok);
        QByteArray converted;
        if (!ok)
            return false;
        if (packing)
            converted = ZvDirData::CompressWithSize(bytes);
        else if (!ZvDirData::DecompressWithSize(bytes, &converted))
            return false;
        if ((packing && converted.isEmpty()) || !writeAll(target + baseName(path) + QStringLiteral(".txt"), converted))
            return false;
    }
    return true;
}
