// Fixtures for the front-end tests: small PDFs (plain and encrypted) and a
// stand-in for the engine that behaves as each case needs.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <qpdf/Constants.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "mini_pdf.h"

// The shared corpus of real PDFs: $HALVANE_CORPUS when set, else the folder
// beside the source tree.
inline QString CorpusFolder() {
    const QString env = qEnvironmentVariable("HALVANE_CORPUS");
    return env.isEmpty() ? QStringLiteral(HALVANE_CORPUS) : env;
}

// Writes a PDF of `pages` pages with a line of text on each.
inline void WritePlainPdf(const QString& path, int pages = 1) {
    MiniPdf pdf;
    const int font = pdf.add_standard_font("Helvetica");
    for (int i = 0; i < pages; ++i)
        pdf.add_page("BT /F1 12 Tf 72 720 Td (Page " + std::to_string(i + 1) + ") Tj ET",
                     "/Font << /F1 " + std::to_string(font) + " 0 R >>");
    QDir().mkpath(QFileInfo(path).absolutePath());
    pdf.write(QFile::encodeName(path).toStdString());
}

// Writes a one-page PDF of more than `padding` bytes: the gap before the
// cross-reference table is filled with NUL bytes (white space to a PDF
// reader) and left as a hole in the file, so it takes no disk space.
inline bool WriteHugePdf(const QString& path, qint64 padding) {
    MiniPdf pdf;
    pdf.add_page("");
    const std::string whole = pdf.build();
    const size_t table_line = whole.rfind("\nxref\n");
    const size_t startxref = whole.rfind("startxref\n");
    if (table_line == std::string::npos || startxref == std::string::npos) return false;
    const size_t xref = table_line + 1;
    const std::string objects = whole.substr(0, xref);
    const std::string table = whole.substr(xref, startxref - xref);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    f.write(objects.data(), qint64(objects.size()));
    const qint64 tableAt = qint64(objects.size()) + padding;
    if (!f.seek(tableAt)) return false;
    const std::string tail = table + "startxref\n" + std::to_string(tableAt) + "\n%%EOF\n";
    return f.write(tail.data(), qint64(tail.size())) == qint64(tail.size());
}

// Writes a PDF that opens only with the user password `password`.
inline void WriteEncryptedPdf(const QString& path, const std::string& password, int pages = 2) {
    const QString plain = path + QStringLiteral(".plain");
    WritePlainPdf(plain, pages);
    {
        QPDF q;
        q.processFile(QFile::encodeName(plain).constData());
        QPDFWriter w(q, QFile::encodeName(path).constData());
        w.setR6EncryptionParameters(password.c_str(), "owner-secret", true, true, true, true, true,
                                    true, qpdf_r3p_full, true);
        w.write();
    }
    QFile::remove(plain);
}

// A shell script standing in for the engine. It logs its arguments (one per
// line after a "---" line) to $STANDIN_LOG and acts on the name of --src:
//   fail*   prints "Error: boom", exit 1      silent* exit 3, prints nothing
//   crash*  dies by a signal                   big*    prints 20000 'x' and "END", exit 2
//   slow*   sleeps 30 s                        other   writes DEST/index.html, exit 0
//   pages*  writes DEST/page_001.jpg to page_003.jpg one after another, each
//           first cut short, then whole; after each whole one it waits for the
//           file $STANDIN_ACK/ackN (at most 10 s) or, without STANDIN_ACK, 0.3 s
//   forever* writes its process id to DEST/engine.pid and never ends, deaf to
//           SIGTERM; endless* the same but SIGTERM ends it
// More than six arguments get the usage text and exit 255, like the engine.
inline QString WriteStandInEngine(const QString& folder) {
    const QString path = folder + QStringLiteral("/standin-engine.sh");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(R"SH(#!/bin/sh
printf '%s\n' "---" "$@" >> "${STANDIN_LOG:-/dev/null}"
if [ $# -gt 6 ]; then
  printf 'HALVANE v2.5, stand-in\nUsage: HALVANE.EXE OPTIONS\n' >&2
  exit 255
fi
src=; dest=
for a in "$@"; do
  case "$a" in
    --src=*) src="${a#--src=}" ;;
    --dest=*) dest="${a#--dest=}" ;;
  esac
done
case "$(basename "$src")" in
  fail*) echo "Error: boom"; exit 1 ;;
  silent*) exit 3 ;;
  crash*) kill -SEGV $$ ;;
  big*) head -c 20000 /dev/zero | tr '\0' 'x'; echo END; exit 2 ;;
  slow*) exec sleep 30 ;;
  pages*)
    mkdir -p "$dest"
    for i in 1 2 3; do
      pic=$(printf '%s/page_%03d.jpg' "$dest" "$i")
      printf '\377\330\377\340 partial' > "$pic"
      sleep 0.2
      printf '\377\331' >> "$pic"
      if [ -n "$STANDIN_ACK" ]; then
        n=0
        while [ ! -e "$STANDIN_ACK/ack$i" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n+1)); done
      else
        sleep 0.3
      fi
    done
    echo "<html></html>" > "$dest/index.html"
    exit 0 ;;
  forever*|endless*)
    case "$(basename "$src")" in forever*) trap '' TERM ;; esac
    mkdir -p "$dest" && echo $$ > "$dest/engine.pid"
    while :; do sleep 0.2; done ;;
esac
mkdir -p "$dest" && echo "<html></html>" > "$dest/index.html"
exit 0
)SH");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Processes of the process group `group` that are still alive (not zombies).
inline int LiveProcessesInGroup(qint64 group) {
    int live = 0;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        name.toLongLong(&numeric);
        if (!numeric) continue;
        QFile stat(QStringLiteral("/proc/") + name + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // pid (comm) state ppid pgrp ...
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 2 && rest.at(0) != "Z" && rest.at(2).toLongLong() == group) ++live;
    }
    return live;
}

// Reads the stand-in's log as a list of calls, each a list of arguments.
inline QList<QStringList> ReadStandInLog(const QString& logPath) {
    QList<QStringList> calls;
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly)) return calls;
    for (const QString& line : QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'))) {
        if (line == QLatin1String("---"))
            calls.append(QStringList());
        else if (!calls.isEmpty() && !line.isEmpty())
            calls.last().append(line);
    }
    return calls;
}
