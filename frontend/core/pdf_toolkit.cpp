/*
 * Wraps qpdf so that its exceptions become an empty result or false. Both public functions load
 * the document through Load, which turns off qpdf's warnings and hands over the password only when
 * one was given.
 */
#include "pdf_toolkit.h"

#include <QFile>
#include <QFileInfo>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace tobrin {

namespace {

void Load(QPDF& pdf, const QString& path, const QString& password) {
    pdf.setSuppressWarnings(true);
    const QByteArray name = QFile::encodeName(path);
    const QByteArray pw = password.toUtf8();
    // A null password stands for none; the path goes through Qt's file-name encoding.
    pdf.processFile(name.constData(), password.isEmpty() ? nullptr : pw.constData());
}

}  // namespace

std::optional<PdfInfo> OpenPdf(const QString& path, const QString& password) {
    const QFileInfo fi(path);
    if (!fi.isFile()) return std::nullopt;
    try {
        QPDF pdf;
        Load(pdf, path, password);
        PdfInfo info;
        info.fileSize = fi.size();
        info.pageCount = static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
        info.encrypted = pdf.isEncrypted();
        return info;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool DecryptPdf(const QString& source, const QString& target, const QString& password) {
    const QByteArray out = QFile::encodeName(target);
    try {
        QPDF pdf;
        Load(pdf, source, password);
        QPDFWriter writer(pdf, out.constData());
        // Without preserved encryption the writer produces an unencrypted copy.
        writer.setPreserveEncryption(false);
        writer.write();
        return true;
    } catch (const std::exception&) {
        // Any exception, including one raised while writing, removes whatever part of the target
        // was already written.
        QFile::remove(target);
        return false;
    }
}

}  // namespace tobrin
