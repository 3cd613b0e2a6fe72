// Sound recording and playback of the lab and oral-English items, the sound
// address for the page's Flash movie, and the English item's score page,
// analysis text and sound-time list.
// GUI thread. Sound files are raw 8000 Hz mono 8-bit samples and always lie
// under the exam folder; the English fetches and the stop of a recording
// run local event loops.
#include "zvexamwebpage.h"

#include "mainwindow.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvneighbours.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QAudioOutput>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>

namespace {

// The path, clean, when it lies under the exam folder (its folder, once it
// exists, also after resolving links); else "".
QString soundPathInExamFolder(const QString &path)
{
    const QString base = ZvExamWebPage::examFolder();
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!clean.startsWith(base + QLatin1Char('/')))
        return QString();
    const QString realBase = QFileInfo(base).canonicalFilePath();
    const QString realFolder = QFileInfo(QFileInfo(clean).absolutePath()).canonicalFilePath();
    if (!realBase.isEmpty() && !realFolder.isEmpty() && realFolder != realBase
        && !realFolder.startsWith(realBase + QLatin1Char('/')))
        return QString();
    return clean;
}

// Base64 of Latin-1 bytes, read as UTF-8 up to the first zero byte.
QString decodeBase64Text(const QString &text)
{
    QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

} // namespace

QAudioFormat ZvExamWebPage::soundFormat()
{
    QAudioFormat format;
    format.setSampleRate(8000);
    format.setChannelCount(1);
    format.setSampleSize(8);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::UnSignedInt);
    return format;
}

void ZvExamWebPage::startrecord(const QString &path)
{
    zvGuardedVoid("ZvWebPage", "startrecord", [&] {
        const QString target = soundPathInExamFolder(path);
        if (target.isEmpty()) {
            qWarning("startrecord: %s is outside the exam folder", qPrintable(path));
            return;
        }
        if (m_recordFile.isOpen())
            m_recordFile.close();
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (soundPathInExamFolder(target).isEmpty())
            return;
        m_recordFile.setFileName(target);
        m_recordFile.open(QIODevice::WriteOnly | QIODevice::Truncate);

        QAudioFormat format = soundFormat();
        const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
        if (!device.isFormatSupported(format)) {
            qWarning("default format not supported try to use nearest");
            format = device.nearestFormat(format);
        }
        if (!audioInput)
            audioInput = new QAudioInput(format, this);
        audioInput->stop();
        audioInput->start(&m_recordFile);
    });
}

void ZvExamWebPage::stopaudio(int mode)
{
    zvGuardedVoid("ZvWebPage", "stopaudio", [&] {
        if (mode == 1) {
            if (!m_recordFile.isOpen())
                return;
            if (audioInput)
                audioInput->stop();
            m_recordFile.close();
            delete audioInput;
            audioInput = nullptr;
            // The device lets go of the file before anyone reads it.
            QEventLoop wait;
            QTimer::singleShot(500, &wait, &QEventLoop::quit);
            wait.exec();
            return;
        }
        if (!m_playFile.isOpen())
            return;
        if (audioOutput)
            audioOutput->stop();
        m_playFile.close();
        delete audioOutput;
        audioOutput = nullptr;
    });
}

void ZvExamWebPage::playpcmaudio(const QString &path)
{
    zvGuardedVoid("ZvWebPage", "playpcmaudio", [&] {
        if (m_playFile.isOpen())
            m_playFile.close();
        const QString source = soundPathInExamFolder(path);
        if (source.isEmpty())
            return;
        m_playFile.setFileName(source);
        if (!m_playFile.open(QIODevice::ReadOnly))
            return;
        const QAudioFormat format = soundFormat();
        if (!QAudioDeviceInfo::defaultOutputDevice().isFormatSupported(format))
            return; // the file stays open until the next playback or stop
        if (!audioOutput)
            audioOutput = new QAudioOutput(format, this);
        audioOutput->stop();
        audioOutput->start(&m_playFile);
    });
}

void ZvExamWebPage::Playmusic(QString url, QString)
{
    if (!currentflash)
        return;
    soundurl = url;
    currentflash->SoundCtrol(5);
}

void ZvExamWebPage::setMusicUrl(QString url, QString name)
{
    soundurl = url;
    sheetItemId = name;
    wavname = name;
}

QString ZvExamWebPage::downEnglishhtml(QString scoreUrl, QString contentRef, float score)
{
    return zvGuarded("ZvWebPage", "downEnglishhtml", QString(), [&]() -> QString {
        if (contentRef.isEmpty())
            return QStringLiteral("网络异常请重试。");
        TZVLibroomdlg *lab = studentPanel ? studentPanel->labDialog : nullptr;
        QString scorePage = commonInstance->synchronizationget(scoreUrl);
        if (lab)
            lab->englishhtml = scorePage;
        if (scorePage.isEmpty())
            return QStringLiteral("网络异常文档加载失败请重试。");
        scorePage = decodeBase64Text(scorePage);
        scorePage.replace(QStringLiteral("总分"), QString::number(double(score), 'g', 6));
        if (lab)
            lab->englishhtml = scorePage;

        analysishtml = commonInstance->synchronizationget(contentRef.mid(3));
        if (analysishtml.size() <= 9)
            return QStringLiteral("网络异常内容加载失败请重试。");
        QDomDocument content;
        content.setContent(analysishtml);
        const QDomElement root = content.documentElement();

        QString analysis = QStringLiteral("<span class=\"analysis_active\"> </span>");
        const QDomNodeList words = root.childNodes().at(2).childNodes();
        for (int i = 0; i < words.size(); ++i)
            analysis += QStringLiteral("<span>") + words.at(i).toElement().text() + QStringLiteral("</span>");
        analysishtml = analysis;

        QDomDocument sound;
        QDomElement soundRoot = sound.createElement(QStringLiteral("Sound"));
        sound.appendChild(soundRoot);
        const QDomNodeList times = root.childNodes().at(0).childNodes();
        for (int i = 0; i < times.size(); ++i) {
            QDomElement data = sound.createElement(QStringLiteral("data"));
            data.appendChild(sound.createTextNode(times.at(i).toElement().text()));
            soundRoot.appendChild(data);
        }
        soundtimexml = sound.toString(1);
        return QStringLiteral("+OK");
    });
}

QString ZvExamWebPage::readEnglishhtml()
{
    defaulttiganhtml.clear();
    actionarg = QStringLiteral("4");
    TZVLibroomdlg *lab = studentPanel ? studentPanel->labDialog : nullptr;
    return lab ? lab->englishhtml : QString();
}
