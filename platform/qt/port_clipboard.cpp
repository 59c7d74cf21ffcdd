// The clipboard on QClipboard: our own formats (the copied constructions as a tool stream, and
// formatted text) beside plain text in UTF-8, PNG and our enhanced and Windows metafiles. The
// slow renderings (PNG, text conversion) are made only when a program asks for them.
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/sinks.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/interaction/commands/clipboard.h"
#include "engine/objects/picture.h"
#include "platform/qt/dib.h"
#include "platform/qt/metafile/metafile_export.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/render/render_picture.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QObject>
#include <cstring>

namespace {

const QString kScriptMime = QStringLiteral("application/x-KRV400ScriptFormat");
const QString kMfsMime = QStringLiteral("application/x-KRV400MfsFormat");
const QString kEmfMime = QStringLiteral("image/x-emf");
const QString kWmfMime = QStringLiteral("image/x-wmf");
const QString kPngMime = QStringLiteral("image/png");
const QString kTextMime = QStringLiteral("text/plain");
const QString kUtf8Mime = QStringLiteral("text/plain;charset=utf-8");
// The largest block taken from the clipboard.
constexpr qsizetype kMaxClipBytes = qsizetype(256) << 20;

// Null when the application object is missing or is not a GUI one, so callers must check the
// result.
QClipboard* Clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

// What one copy put on the clipboard; PNG and text are made from it on request.
class KrvMimeData final : public QMimeData {
public:
    QByteArray emf, wmf, script, markup;
    QImage bitmap;   // a picture object's own bitmap
    QByteArray text; // engine code page

    // The list follows from which members are filled. PNG is offered as soon as there is a
    // metafile or bitmap to make it from, without rendering anything yet.
    QStringList formats() const override {
        QStringList f;
        if (!emf.isEmpty()) f << kEmfMime;
        if (!emf.isEmpty() || !bitmap.isNull())
            f << kPngMime << QStringLiteral("application/x-qt-image");
        if (!wmf.isEmpty()) f << kWmfMime;
        if (!script.isEmpty()) f << kScriptMime;
        if (!text.isEmpty()) f << kTextMime << kUtf8Mime;
        if (!markup.isEmpty()) f << kMfsMime;
        return f;
    }
    bool hasFormat(const QString& mime) const override { return formats().contains(mime); }

protected:
    // Runs when a format is actually asked for. The type decides the form: text goes out as UTF-8
    // bytes if a byte array is wanted and as a string otherwise, and an image request for bytes
    // gets PNG.
    QVariant retrieveData(const QString& mime, QMetaType type) const override {
        if (mime == kEmfMime) return emf;
        if (mime == kWmfMime) return wmf;
        if (mime == kScriptMime) return script;
        if (mime == kMfsMime) return markup;
        if (mime == kTextMime || mime == kUtf8Mime) {
            const QString s = KrvToQString(text.constData(), int(text.size()));
            if (type.id() == QMetaType::QByteArray) return s.toUtf8();
            return s;
        }
        if (mime == kPngMime || mime == QStringLiteral("application/x-qt-image")) {
            const QImage image = Image();
            if (image.isNull()) return {};
            if (mime == kPngMime || type.id() == QMetaType::QByteArray) {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "PNG");
                return png;
            }
            return image;
        }
        return {};
    }

private:
    // Prefers the picture's own bitmap and otherwise plays the metafile into an image. A metafile
    // that EmfFrame rejects, an empty one included, gives a null image, which retrieveData turns
    // into no data.
    QImage Image() const {
        if (!bitmap.isNull()) return bitmap;
        ShortRect frame;
        if (!EmfFrame(reinterpret_cast<const uint8_t*>(emf.constData()), size_t(emf.size()),
                      &frame))
            return {};
        // Width and height are little-endian 32-bit numbers at bytes 72 and 76: the hex bytes 80
        // 07 00 00 give 0x780, or 1920. Zero and negative sizes become 1.
        const uint8_t* d = reinterpret_cast<const uint8_t*>(emf.constData());
        // The device size the picture was drawn at is in its header.
        const int w =
            int(std::max<int32_t>(1, int32_t(d[72] | d[73] << 8 | d[74] << 16 | d[75] << 24)));
        const int h =
            int(std::max<int32_t>(1, int32_t(d[76] | d[77] << 8 | d[78] << 16 | d[79] << 24)));
        // PicturePlay wants the metafile in a global block, so the bytes are copied into a
        // temporary one that is freed once the image is made.
        KrvGlobal block = GlobalBlockAlloc(size_t(emf.size()));
        if (!block) return {};
        std::memcpy(GlobalBlockData(block), emf.constData(), size_t(emf.size()));
        PortPicture p{block, nullptr};
        QImage image = PicturePlay(p, std::min(w, 8192), std::min(h, 8192));
        GlobalBlockFree(block);
        return image;
    }
};

// Takes over an engine block: the bytes are copied and the block is freed even when the size is
// zero or negative, so the caller must not use or free it afterwards.
QByteArray Take(char* block, int size) {
    QByteArray a;
    if (block && size > 0) a = QByteArray(block, size);
    MemFree(block);
    return a;
}

// Puts the data on the clipboard, or frees it when there is none.
bool Publish(QMimeData* data) {
    QClipboard* c = Clipboard();
    if (!c) {
        delete data;
        return false;
    }
    // The clipboard owns the data from here on, so nothing may touch or delete it after this call.
    c->setMimeData(data);
    // Reports directly, so the engine learns of its own copy even if PortClipboardWatch has not
    // been called.
    PortClipboardReport();
    return true;
}

// The data still belongs to the clipboard and goes away when the contents are replaced, so use the
// pointer at once and don't keep it.
const QMimeData* Current() {
    QClipboard* c = Clipboard();
    return c ? c->mimeData() : nullptr;
}

// Adds a zero byte that the size does not count: three bytes of data give a block of four and a
// size of 3. If memory runs out, the size is left as it was.
char* EngineCopy(const QByteArray& data, int* size) {
    auto* block = static_cast<char*>(MemAlloc(size_t(data.size()) + 1, 0));
    if (!block) return nullptr;
    if (!data.isEmpty()) std::memcpy(block, data.constData(), size_t(data.size()));
    block[data.size()] = 0;
    *size = int(data.size());
    return block;
}

} // namespace

bool PortRegisterClipFormats() { return true; }

void PortClipboardReport() {
    const QMimeData* m = Current();
    // Without a clipboard every format is reported as absent.
    if (!m) return ClipboardFormatsChanged(false, false, false, false);
    ClipboardFormatsChanged(m->hasFormat(kScriptMime), m->hasText(), m->hasFormat(kMfsMime),
                            m->hasFormat(kEmfMime) || m->hasImage());
}

void PortClipboardWatch() {
    // The connection is static, so repeated calls connect only once, while each call still reports
    // the current state.
    static QMetaObject::Connection watching;
    QClipboard* c = Clipboard();
    if (c && !watching)
        watching = QObject::connect(c, &QClipboard::dataChanged, c, [] { PortClipboardReport(); });
    PortClipboardReport();
}

// Both blocks are taken over and freed, whatever the result.
bool PortClipboardWrite(char* markup, int markupLength, char* plain, int plainLength) {
    auto* data = new KrvMimeData;
    data->markup = Take(markup, markupLength);
    // The terminator is what PortClipboardRead cuts at. Empty mark-up gets none, since a lone zero
    // byte would make it count as present and be offered.
    if (!data->markup.isEmpty()) data->markup.append('\0');
    data->text = Take(plain, plainLength);
    return Publish(data);
}

// Kind 0 is the script, 1 plain text and 2 the mark-up. Any other kind, or one the clipboard
// lacks, returns StatusPlatformFailure with a null block and a size of 0.
int PortClipboardRead(int kind, char** block, int* size) {
    *block = nullptr;
    *size = 0;
    const QMimeData* m = Current();
    if (!m) return StatusPlatformFailure;
    QByteArray data;
    if (kind == 0 && m->hasFormat(kScriptMime)) {
        data = m->data(kScriptMime);
    } else if (kind == 1 && m->hasText()) {
        // Text arrives as Unicode and the engine works in its own code page, so it is converted,
        // and the size counts the converted bytes.
        const std::string s = KrvFromQString(m->text());
        data = QByteArray(s.data(), qsizetype(s.size()));
    } else if (kind == 2 && m->hasFormat(kMfsMime)) {
        data = m->data(kMfsMime);
        // The mark-up ends at its terminator when it has one.
        const qsizetype end = data.indexOf('\0');
        if (end >= 0) data.truncate(end);
    } else {
        return StatusPlatformFailure;
    }
    if (data.size() > kMaxClipBytes) return StatusPlatformFailure;
    *block = EngineCopy(data, size);
    return *block ? StatusOk : StatusNoMemory;
}

// Reads what PortClipboardCopy wrote: a four-byte header length, the header, then the body. With a
// 16-byte header, 120 bytes of data leave a body of 100. The caller receives the body block; null
// means no usable script.
void* PortClipboardReadScript(uint32_t* bodySize, void* header, uint32_t headerLength) {
    *bodySize = 0;
    const QMimeData* m = Current();
    if (!m || !m->hasFormat(kScriptMime)) return nullptr;
    const QByteArray data = m->data(kScriptMime);
    // The sum is made in 64 bits so that a very large header length cannot wrap around and pass
    // the test.
    if (data.size() > kMaxClipBytes || uint64_t(data.size()) < 4 + uint64_t(headerLength))
        return nullptr;
    uint32_t stored = 0;
    std::memcpy(&stored, data.constData(), 4);
    // A header of another length has another layout, so the script is refused before anything is
    // copied into the caller's header.
    if (stored != headerLength) return nullptr;
    std::memcpy(header, data.constData() + 4, headerLength);
    const uint32_t n = uint32_t(data.size()) - 4 - headerLength;
    // An empty body still gets a one-byte block, because null has to mean failure.
    void* body = MemAlloc(n ? n : 1, 0);
    if (!body) return nullptr;
    std::memcpy(body, data.constData() + 4 + headerLength, n);
    *bodySize = n;
    return body;
}

// Takes over the text, mark-up and script body blocks; the header is only read. A picture object
// supplies its own stored data and is not rendered, even if rendering was asked for.
void PortClipboardCopy(bool render, const ShortRect* rect, ObjectRecord* picture, char* text,
                       int textSize, char* markup, int markupSize, void* scriptBody,
                       uint32_t bodySize, const void* header, uint32_t headerSize) {
    auto* data = new KrvMimeData;
    if (picture && picture->kind == KindPicture) {
        const PortPicture& p = PictureDataOf(picture)->picture;
        // The stored metafile wins over the bitmap, and the PNG offered beside it is then made
        // from the metafile.
        if (p.metafile)
            data->emf = QByteArray(reinterpret_cast<const char*>(GlobalBlockData(p.metafile)),
                                   qsizetype(GlobalBlockSize(p.metafile)));
        else if (p.dib)
            data->bitmap = DibToImage(GlobalBlockData(p.dib), GlobalBlockSize(p.dib));
    } else if (render && rect) {
        data->emf = PortRenderMetafile(*rect, MetafileKind::Enhanced, nullptr);
        data->wmf = PortMakeMetafilePict(*rect);
    }
    if (scriptBody) {
        const uint32_t h = headerSize;
        // The length comes first so that PortClipboardReadScript can check it against the header
        // it expects.
        data->script.append(reinterpret_cast<const char*>(&h), 4);
        data->script.append(static_cast<const char*>(header), qsizetype(headerSize));
        data->script.append(static_cast<const char*>(scriptBody), qsizetype(bodySize));
        MemFree(scriptBody);
    }
    data->text = Take(text, textSize);
    data->markup = Take(markup, markupSize);
    if (!data->markup.isEmpty()) data->markup.append('\0');
    Publish(data);
}

// Returns 1 with either the metafile or the bitmap filled in, and 0 when there is no picture. The
// metafile is tried first; one that is not valid falls through to the image.
int PortPastePicture(PortPicture* out) {
    *out = PortPicture{};
    const QMimeData* m = Current();
    if (!m) return 0;
    if (m->hasFormat(kEmfMime)) {
        const QByteArray emf = m->data(kEmfMime);
        if (EmfIsValid(reinterpret_cast<const uint8_t*>(emf.constData()), size_t(emf.size()))) {
            out->metafile = GlobalBlockAlloc(size_t(emf.size()));
            if (!out->metafile) return 0;
            std::memcpy(GlobalBlockData(out->metafile), emf.constData(), size_t(emf.size()));
            return 1;
        }
    }
    if (m->hasImage()) {
        const QImage image = qvariant_cast<QImage>(m->imageData());
        if (!image.isNull() && PortBitmapToDib(&out->dib, 0, image, nullptr) == StatusOk) return 1;
    }
    return 0;
}

void PortClipboardError(int stringItem) {
    static const struct {
        int id;
        const char* text;
    } kMessages[] = {
        {1418, "Cannot open the clipboard."},
        {1419, "Cannot empty the clipboard."},
        {1420, "Unable to copy enhanced metafile to the clipboard."},
        {1421, "Unable to copy windows metafile to the clipboard."},
        {1422, "Unable to copy bitmap to the clipboard."},
        {1423, "Unable to copy script to clipboard.."},
        {1424, "Unable to copy text to clipboard."},
        {1425, "Unable to copy formatted text to clipboard."},
    };
    // An item that is not in the table shows nothing.
    for (const auto& m : kMessages)
        if (m.id == stringItem) PortAlert("", m.text, 0, 0, false, false);
}
