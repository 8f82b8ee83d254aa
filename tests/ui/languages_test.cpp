// The language list: the three caption sets, written only for a text that equals a name exactly.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "ui/languages.h"
#include "ui_test_support.h"

using namespace brassmill;
using namespace brassmill::test;

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList namesOf() {
    QStringList names;
    for (const Language& language : kLanguages) {
        names << fromUtf8(language.name);
    }
    return names;
}

QStringList captionsOf(const Language& language) {
    QStringList captions;
    for (std::string_view caption : language.captions) {
        captions << fromUtf8(caption);
    }
    return captions;
}

// What the windows show at start, in the order of the caption targets.
const QStringList kTextsAtStart = {
    "Выберите *.sma",
    "Brassmill 1.0 - Модифицированный компилятор плагинов Amxx",
    "Brassmill 1.0 - Отчет о компиляции",
    "Отчет о компиляции плагина:",
    "Компилировать",
    "Компилировать",
    "Компилировать",
    "Компилировать",
    "Если хотите, можете вставить исходный код в редактор, раположенный ниже:",
    "Имя плагина:",
    "Показать лог,после компиляции?",
    "Язык",
    "Логирование",
};

}  // namespace

class LanguagesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> programFolder_;
    std::unique_ptr<Windows> windows_;

    Windows& windows() { return *windows_; }
    QComboBox& list() { return windows().mainControl<QComboBox>("ComboBox1"); }

    // The thirteen texts as the windows show them now, in the order of the caption targets.
    QStringList shownCaptions() {
        QStringList texts;
        for (CaptionTarget target : kCaptionTargets) {
            switch (target) {
                case CaptionTarget::MainLabel1:
                    texts << windows().mainControl<QLabel>("Label1").text();
                    break;
                case CaptionTarget::MainCaption:
                    texts << windows().main().windowTitle();
                    break;
                case CaptionTarget::ReportCaption:
                    texts << windows().report().windowTitle();
                    break;
                case CaptionTarget::ReportHeading:
                    texts << windows().reportControl<QLabel>("Label1").text();
                    break;
                case CaptionTarget::MainBitBtn1:
                    texts << windows().mainControl<QPushButton>("BitBtn1").text();
                    break;
                case CaptionTarget::MainBitBtn2:
                    texts << windows().mainControl<QPushButton>("BitBtn2").text();
                    break;
                case CaptionTarget::MainBitBtn3:
                    texts << windows().mainControl<QPushButton>("BitBtn3").text();
                    break;
                case CaptionTarget::MainBitBtn4:
                    texts << windows().mainControl<QPushButton>("BitBtn4").text();
                    break;
                case CaptionTarget::MainLabel2:
                    texts << windows().mainControl<QLabel>("Label2").text();
                    break;
                case CaptionTarget::MainLabel3:
                    texts << windows().mainControl<QLabel>("Label3").text();
                    break;
                case CaptionTarget::MainCheckBox2:
                    texts << windows().mainControl<QCheckBox>("CheckBox2").text();
                    break;
                case CaptionTarget::MainGroupBox1:
                    texts << windows().mainControl<QGroupBox>("GroupBox1").title();
                    break;
                case CaptionTarget::MainGroupBox2:
                    texts << windows().mainControl<QGroupBox>("GroupBox2").title();
                    break;
            }
        }
        return texts;
    }

    // Picks an item as the user does: with the arrow keys in the closed list.
    void choose(int index) {
        list().setFocus();
        while (list().currentIndex() != index) {
            QTest::keyClick(&list(), list().currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        }
    }

    // Pastes a whole text as one edit, so no name is passed on the way to it.
    void pasteInto(const QString& text) {
        list().setFocus();
        list().lineEdit()->clear();
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(list().lineEdit(), Qt::Key_V, Qt::ControlModifier);
    }

private slots:
    void init() {
        programFolder_ = std::make_unique<TempFolder>();
        windows_ = std::make_unique<Windows>(programFolder_->folder());
        windows().main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&windows().main()));
    }
    void cleanup() {
        windows_.reset();
        programFolder_.reset();
    }

    void listStartsWithRussianTypedAndNoItemChosen() {
        QCOMPARE(list().currentText(), QString("Русский"));
        QCOMPARE(list().currentIndex(), -1);
        QStringList items;
        for (int i = 0; i < list().count(); ++i) {
            items << list().itemText(i);
        }
        QCOMPARE(items, (QStringList{"Русский", "Английский", "Украинский"}));
        QCOMPARE(namesOf(), items);
        QCOMPARE(shownCaptions(), kTextsAtStart);
    }

    // The Russian set differs from the texts at start in rows 1, 4 and 10 only; choosing it from
    // the list counts although the list's text stays the same.
    void choosingRussianAtStartChangesExactlyThreeTexts() {
        choose(0);
        const QStringList shown = shownCaptions();
        QCOMPARE(shown, captionsOf(kLanguages[0]));
        QList<int> changed;
        for (int i = 0; i < shown.size(); ++i) {
            if (shown[i] != kTextsAtStart[i]) {
                changed << i + 1;
            }
        }
        QCOMPARE(changed, (QList<int>{1, 4, 10}));
    }

    // Each choice writes its whole set, also into the hidden report window.
    void eachLanguageWritesItsSet_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("Русский") << 0;
        QTest::newRow("Английский") << 1;
        QTest::newRow("Украинский") << 2;
    }
    void eachLanguageWritesItsSet() {
        QFETCH(int, index);
        QVERIFY(!windows().report().isVisible());
        choose(index);
        QCOMPARE(shownCaptions(), captionsOf(kLanguages[std::size_t(index)]));
        QCOMPARE(windows().mainControl<QCheckBox>("CheckBox1").text(),
                 QString("Сохранить лог в файл?"));
        QCOMPARE(windows().reportControl<QPushButton>("BitBtn1").text(), QString("Закрыть"));
        QCOMPARE(windows().mainControl<QPushButton>("Button1").text(),
                 QString("Компильнем, дружище?"));
    }

    void englishThenRussianGivesTheRussianSet() {
        choose(1);
        choose(0);
        const QStringList shown = shownCaptions();
        QCOMPARE(shown, captionsOf(kLanguages[0]));
        QCOMPARE(shown[0], QString("Загрузить *.sma"));
        QCOMPARE(shown[3], QString("Отчет о компиляции плагина"));
        QCOMPARE(shown[9], QString("Имя плагина"));
    }

    // Typing: nothing changes until the whole text equals a name, and the list completes nothing.
    void typedTextActsOnlyOnAnExactName() {
        list().setFocus();
        list().lineEdit()->clear();
        QString typed;
        for (const QChar letter : QString("Английский")) {
            QCOMPARE(shownCaptions(), kTextsAtStart);
            typeText(list().lineEdit(), QString(letter));
            typed += letter;
            QCOMPARE(list().currentText(), typed);
        }
        QCOMPARE(shownCaptions(), captionsOf(kLanguages[1]));
    }

    void otherTextsChangeNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("lower case") << "английский";
        QTest::newRow("upper case") << "АНГЛИЙСКИЙ";
        QTest::newRow("beginning") << "Англ";
        QTest::newRow("blank before") << " Английский";
        QTest::newRow("blank after") << "Английский ";
        QTest::newRow("English name") << "English";
        QTest::newRow("two names") << "РусскийРусский";
    }
    // Only a text that equals a name exactly acts; leaving the list does not turn a text into an
    // item either.
    void otherTextsChangeNothing() {
        QFETCH(QString, text);
        pasteInto(text);
        QCOMPARE(list().currentText(), text);
        windows().mainControl<QLineEdit>("Edit1").setFocus();
        QCOMPARE(list().currentText(), text);
        QCOMPARE(shownCaptions(), kTextsAtStart);
        QCOMPARE(list().count(), 3);
    }

    void pastedNameActs() {
        pasteInto("Украинский");
        QCOMPARE(shownCaptions(), captionsOf(kLanguages[2]));
    }

    // Labels take the size of their new text and keep their left and top edges.
    void labelsResizeToTheirText() {
        struct Watched {
            QLabel* label;
            QPoint place;
        };
        QList<Watched> labels;
        for (const char* name : {"Label1", "Label2", "Label3"}) {
            auto* label = &windows().mainControl<QLabel>(name);
            labels.push_back({label, label->pos()});
        }
        auto* heading = &windows().reportControl<QLabel>("Label1");
        labels.push_back({heading, heading->pos()});
        for (int index : {1, 2, 0}) {
            choose(index);
            for (const Watched& watched : labels) {
                QCOMPARE(watched.label->pos(), watched.place);
                QCOMPARE(watched.label->size(), watched.label->sizeHint());
            }
        }
    }
};

QTEST_MAIN(LanguagesTest)
#include "languages_test.moc"
