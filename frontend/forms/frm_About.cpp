/*
 * Shows a fixed-size about dialog laid out with absolute geometry: a banner, the title, a version
 * line, two link labels and an OK button that accepts. A link is an anchor only when it has a
 * target; otherwise it is plain disabled text, and its click handler returns at once.
 */
#include "frm_About.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

#include "art.h"
#include "frm_common.h"
#include "untCommon.h"

TfrmAbout::TfrmAbout(const QString& homeUrl, const QString& feedbackAddress, QWidget* parent)
    : QDialog(parent), homeUrl_(homeUrl), feedbackAddress_(feedbackAddress) {
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(340, 200);

    imgHeader = new QLabel(this);
    imgHeader->setGeometry(0, 0, 340, 60);
    imgHeader->setPixmap(BannerPixmap(340, 60, kAppTitle, QString()));
    labTitle = new QLabel(kAppTitle, this);
    QFont bold = labTitle->font();
    bold.setBold(true);
    labTitle->setFont(bold);
    labTitle->setGeometry(20, 72, 300, 18);
    labVersion = new QLabel(QStringLiteral("Ver 3.30"), this);
    labVersion->setGeometry(20, 94, 300, 16);

    auto link = [this](const QString& text, bool enabled) {
        auto* l = new QLabel(this);
        l->setText(enabled ? QStringLiteral("<a href=\"#\">%1</a>").arg(text) : text);
        l->setEnabled(enabled);
        // Mouse-accessible links make a click emit linkActivated; the href "#" itself is never
        // followed, since both handlers open the stored targets.
        l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        return l;
    };
    labHome = link(QStringLiteral("Home"), !homeUrl_.isEmpty());
    labHome->setGeometry(20, 122, 80, 16);
    labFeedback = link(QStringLiteral("Feedback"), !feedbackAddress_.isEmpty());
    labFeedback->setGeometry(110, 122, 80, 16);
    connect(labHome, &QLabel::linkActivated, this, &TfrmAbout::labHomeClick);
    connect(labFeedback, &QLabel::linkActivated, this, &TfrmAbout::labFeedbackClick);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setGeometry(250, 162, 76, 26);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    CenterOnScreen(this);
}

void TfrmAbout::labHomeClick() {
    if (!homeUrl_.isEmpty()) OpenInShell(QUrl(homeUrl_));
}

void TfrmAbout::labFeedbackClick() {
    if (feedbackAddress_.isEmpty()) return;
    // The address gets a mailto: prefix and a subject query item, which QUrlQuery and QUrl encode,
    // giving mailto:<address>?subject=...
    QUrl mail(QStringLiteral("mailto:") + feedbackAddress_);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("subject"),
                   QStringLiteral("Question for Kestrane PDF to Html Converter"));
    mail.setQuery(q);
    OpenInShell(mail);
}
