// The household's plan: the accounts of its house, cars and loans, their links, twenty years of
// purchases, sales, borrowings, repayments and credit-card payments, and the budget lines.

#include "logic/AttachmentLogic.h"
#include "logic/BalanceLogic.h"
#include "logic/PlanItemLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "make-profile/ProfileMaker.h"
#include "make-profile/ProfileMakerParts.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/ImageAttachment.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"

#include <QColor>
#include <QImage>

#include <cmath>

namespace dorvask::profilemaker {

namespace {

// Rounds half away from zero to whole cents, so 108.3333 becomes 108.33. The running balance of a
// loan passes through it every month, which keeps binary fractions from piling up over a long
// loan.
double householdCents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// Rows are dated before the day the profile is written.
bool householdDateIsPast(const QDate& date)
{
    return date < ProfileMaker::moment().date();
}

// Local time on the full hour. householdValues() passes 10, so the plan's rows carry ten o'clock
// of their day.
QDateTime householdMoment(const QDate& date, int hour)
{
    return QDateTime(date, QTime(hour, 0));
}

// One month's instalment. The saved row carries both parts and their total, so the two must add up
// to what leaves the checking account.
struct HouseholdRepayment
{
    QDate date;
    double principal = 0;
    double interest = 0;
};

// The loan's repayments up to the moment the profile is written.
QList<HouseholdRepayment> householdRepayments(const ProfileMaker::LoanPlan& loan)
{
    QList<HouseholdRepayment> repayments;
    double owed = loan.amount;
    // What is owed is always in whole cents, so half a cent as the limit means "nothing left"
    // without comparing a double to zero. With 1,000 owed and 400 a month the principals are 400,
    // 400 and 200.
    for (int month = 1; owed > 0.005; ++month) {
        // Counted from the day the loan was taken, not from the previous repayment. A loan of 31
        // January is repaid on the last day of February and on 31 March again; stepping from date
        // to date would stay on the shorter day.
        const QDate date = loan.takenDate.addMonths(month);
        if (!householdDateIsPast(date))
            break;
        HouseholdRepayment repayment;
        repayment.date = date;
        repayment.principal = std::min(loan.monthlyPrincipal, householdCents(owed));
        // Interest is taken on the balance before this month's principal comes off, so it must
        // stand above the next line. 10,000 owed at 6 % costs 50.00; after 200 of principal the
        // next month costs 49.00.
        repayment.interest = householdCents(owed * loan.yearlyRatePercent / 100.0 / 12.0);
        owed = householdCents(owed - repayment.principal);
        repayments.append(repayment);
    }
    return repayments;
}

// The day of every month of the twenty years.
QList<QDate> householdMonthly(int day)
{
    // The day must be 28 or less, so that it exists in every month and addMonths() never shortens
    // it.
    QList<QDate> dates;
    const QDate first = ProfileMaker::moment().date().addDays(-1).addYears(-20);
    for (QDate date(first.year(), first.month(), day); householdDateIsPast(date);
         date = date.addMonths(1)) {
        // The walk starts in the month of the first day, possibly before it: when the twenty years
        // start on the 27th, the 25th of that month is left out.
        if (date >= first)
            dates.append(date);
    }
    return dates;
}

// Both the row count and the writing of the rows ask this function, so a change of the day reaches
// both.
QList<QDate> householdCardPaymentDates()
{
    return householdMonthly(25);
}

QList<QDate> householdSalaryDates()
{
    return householdMonthly(28);
}

// A small drawn receipt: a coloured head and lines of "text", different for every number.
QImage householdReceipt(int number)
{
    QImage image(96, 128, QImage::Format_RGB32);
    image.fill(QColor(250, 248, 240));
    // 47 and 360 share no factor, so the hue repeats only after 360 receipts.
    const QRgb head = QColor::fromHsv((number * 47) % 360, 140, 210).rgb();
    const QRgb ink = qRgb(80, 80, 90);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, head);
    }
    for (int line = 0; line < 8; ++line) {
        // Widths run from 30 to 79 pixels and the last line ends at row 111, so the drawing stays
        // inside the 96 by 128 picture. setPixel() needs coordinates within the image.
        const int width = 30 + (number * 13 + line * 29) % 50;
        const int y = 26 + line * 12;
        for (int x = 8; x < 8 + width; ++x) {
            image.setPixel(x, y, ink);
            image.setPixel(x, y + 1, ink);
        }
    }
    return image;
}

// Attaches a receipt to the values, as the editor does with a picked picture.
bool householdAttachReceipt(TransactionEditorValues& values, int number)
{
    // The picture is added under a fresh token and the values carry the same token, so the save
    // can tell which attachments belong to the row. Call it before save().
    const QString token = AttachmentLogic::takeToken();
    const auto picture = AttachmentLogic::addImage(householdReceipt(number), token);
    if (!picture)
        return false;
    values.imageArray = {picture};
    values.attachmentToken = token;
    return true;
}

// The common part of every plan row: on the checking account, once only, in the first class. It
// needs p.bank and p.classList filled; the caller adds the category, the asset or loan, and the
// second account.
TransactionEditorValues householdValues(Profile& p, qint32 type, const QDate& date, double sum)
{
    TransactionEditorValues values;
    values.transactionType = p.types->getTransactionTypeByIdentifier(type);
    values.cashFlow = p.bank;
    values.classType = p.classList.first();
    values.date = householdMoment(date, 10);
    values.sum = sum;
    values.periodicity = std::make_shared<Periodicity>();
    values.periodicity->setPeriodicityType(Periodicity::TypeOnce);
    values.periodicity->setCount(1);
    // The bank's rows older than six weeks have been reconciled.
    values.isCleared = date.daysTo(ProfileMaker::moment().date()) > 45;
    return values;
}

// Creates an account in the checking account's currency, so the plan's rows need no conversion. It
// is entered under its name only after the save worked and the queues ran dry; names must be
// unique across assets and loans, as a second one would replace the first in planAccounts.
BalancePtr householdAccount(Profile& p, const QString& name, qint32 kind)
{
    auto balance = std::make_shared<Balance>();
    balance->setName(name);
    balance->setBalanceType(kind);
    balance->setCurrency(p.bank->currency());
    if (!p.balances->addObject(balance, true, SyncPtr(), false, false))
        return nullptr;
    settle(p);
    p.planAccounts.insert(name, balance);
    return balance;
}

// The list is put on the account first, because editLinksArray() is handed nothing but the
// account.
bool householdLink(Profile& p, const BalancePtr& account, const QList<BalancePtr>& links)
{
    account->setLinksArray(links);
    return p.balances->editLinksArray(account);
}

} // namespace

// Works from the plan alone, without an open profile, and has to mirror addHouseholdRows(): a row
// added there must be counted here. A sold asset counts two, a kept one counts one, and a loan
// counts one plus its repayments.
int householdRowCount()
{
    int rows = static_cast<int>(householdCardPaymentDates().size() + householdSalaryDates().size());
    for (const auto& asset : ProfileMaker::assetPlan())
        rows += asset.saleDate.isValid() ? 2 : 1;
    for (const auto& loan : ProfileMaker::loanPlan())
        rows += 1 + static_cast<int>(householdRepayments(loan).size());
    return rows;
}

// Runs after the everyday accounts exist, as it looks up the checking account and the card among
// them by name, and before addHouseholdRows(), which needs the accounts it makes.
bool addHouseholdAccounts(Profile& p)
{
    for (const BalancePtr& account : std::as_const(p.accounts)) {
        if (account->name() == ProfileMaker::checkingAccountName())
            p.bank = account;
        else if (account->name() == ProfileMaker::creditCardName())
            p.card = account;
    }
    // A card payment books the same sum on both sides, which holds only when both accounts share
    // one currency.
    if (!p.bank || !p.card || p.bank->currency() != p.card->currency())
        return false;
    for (const auto& asset : ProfileMaker::assetPlan()) {
        if (!householdAccount(p, asset.name, Balance::kOtherAsset))
            return false;
    }
    for (const auto& loan : ProfileMaker::loanPlan()) {
        if (!householdAccount(p, loan.name, Balance::kOtherLiability))
            return false;
    }
    // Each asset to the loan that financed it, and the card to the account that pays it.
    for (const auto& loan : ProfileMaker::loanPlan()) {
        // A name missing from the hash gives a null pointer, so a loan whose assetName matches no
        // planned asset stops the whole step.
        const BalancePtr asset = p.planAccounts.value(loan.assetName);
        const BalancePtr debt = p.planAccounts.value(loan.name);
        if (!asset || !debt || !householdLink(p, asset, {debt}))
            return false;
    }
    if (!householdLink(p, p.bank, {p.card}))
        return false;
    // Puts p.bank at the head of its list, so it can't run before the lookup above.
    prepareStatementAccounts(p);
    return true;
}

// Only the card payments draw from random; the other sums follow from the plan or the year. The
// first row that fails ends the step with false.
bool addHouseholdRows(Profile& p, Random& random)
{
    int receipts = 0;
    for (const auto& asset : ProfileMaker::assetPlan()) {
        TransactionEditorValues purchase =
            householdValues(p, TransactionType::AssetPurchase, asset.purchaseDate, asset.price);
        purchase.assets = p.planAccounts.value(asset.name);
        purchase.category = p.expenseLeaves.first();
        purchase.isBalanceChange = true;
        purchase.description = QStringLiteral("bought: %1").arg(asset.name.toLower());
        // The receipt must be in the values before the save, and the numbering runs on through
        // purchases, sales and card payments, so every picture differs.
        if (!householdAttachReceipt(purchase, ++receipts) || !save(p, purchase))
            return false;
    }
    for (const auto& loan : ProfileMaker::loanPlan()) {
        TransactionEditorValues borrowing =
            householdValues(p, TransactionType::Borrowing, loan.takenDate, loan.amount);
        borrowing.liabilities = p.planAccounts.value(loan.name);
        borrowing.category = p.incomeLeaves.first();
        borrowing.isBalanceChange = true;
        borrowing.description = loan.name.toLower();
        if (!save(p, borrowing))
            return false;
        for (const HouseholdRepayment& repayment : householdRepayments(loan)) {
            // Principal and interest are both in cents, yet their sum as doubles may carry a stray
            // fraction, hence the rounding. 200.00 and 50.00 give a row of 250.00.
            TransactionEditorValues values =
                householdValues(p, TransactionType::Repayment, repayment.date,
                                householdCents(repayment.principal + repayment.interest));
            values.liabilities = borrowing.liabilities;
            values.category = p.expenseLeaves.first();
            values.principal = repayment.principal;
            values.interest = repayment.interest;
            values.description = QStringLiteral("%1 repayment").arg(loan.name.toLower());
            if (!save(p, values))
                return false;
        }
    }
    // Sales last: selling retires the asset's account.
    for (const auto& asset : ProfileMaker::assetPlan()) {
        if (!asset.saleDate.isValid())
            continue;
        TransactionEditorValues sale =
            householdValues(p, TransactionType::AssetSale, asset.saleDate, asset.salePrice);
        sale.assets = p.planAccounts.value(asset.name);
        sale.category = p.incomeLeaves.first();
        sale.description = QStringLiteral("sold: %1").arg(asset.name.toLower());
        if (!householdAttachReceipt(sale, ++receipts) || !save(p, sale))
            return false;
    }
    // The salary comes in on the 28th, a little more every year.
    const int firstYear = householdSalaryDates().value(0).year();
    for (const QDate& date : householdSalaryDates()) {
        // The raise follows the calendar year, not the number of payments: 2,600 in the first
        // year, 2,720 from January of the third.
        TransactionEditorValues salary = householdValues(p, TransactionType::Income, date,
                                                         2600.0 + 60.0 * (date.year() - firstYear));
        salary.category = p.incomeLeaves.first();
        salary.payee = p.payeeList.first();
        salary.description = QStringLiteral("salary");
        if (!save(p, salary))
            return false;
    }
    int month = 0;
    for (const QDate& date : householdCardPaymentDates()) {
        TransactionEditorValues payment =
            householdValues(p, TransactionType::Transfer, date, random.amount(150, 900));
        payment.secondCashFlow = p.card;
        payment.secondSum = payment.sum;
        // The counter rises with every payment, so payments 24, 48 and so on get a picture: ten
        // over the twenty years.
        payment.description = QStringLiteral("card payment");
        // Now and then the card's statement is kept with the payment.
        if (++month % 24 == 0 && !householdAttachReceipt(payment, ++receipts))
            return false;
        if (!save(p, payment))
            return false;
    }
    return true;
}

// Needs the leaves and classes in place. The index runs through the expense leaves and on into the
// income leaves, so which budgets change depends on the order of both lists.
bool addBudget(Profile& p, Random& random)
{
    const int year = ProfileMaker::moment().date().year();
    const QDateTime begin(QDate(year - 20, 1, 1), QTime(0, 0));
    const QDateTime changed(QDate(year - 10, 1, 1), QTime(0, 0));
    const QList<CategoryPtr> leaves = p.expenseLeaves + p.incomeLeaves;
    const auto saveLine = [&](const CategoryPtr& category, const QDateTime& from, qint32 type,
                              double sum) {
        // The line is looked up for the category and its start, then filled and saved; a category
        // that yields no line ends the budget step.
        auto line = p.planItems->planItemForCategory(category, from);
        if (!line)
            return false;
        auto rule = std::make_shared<Periodicity>();
        rule->setPeriodicityType(type);
        rule->setCount(1);
        return p.planItems->savePlanItem(line, category, sum, p.classList.first(), nullptr,
                                         p.provider->defaultCurrency(), from, QDateTime(), rule);
    };
    for (int i = 0; i < static_cast<int>(leaves.size()); ++i) {
        const CategoryPtr& category = leaves.at(i);
        // One draw for each leaf, before the conditions, so changing which leaves get a new sum
        // leaves the other sums as they are.
        const double monthly = random.amount(50, 800);
        if (!saveLine(category, begin, Periodicity::TypeMonthly, monthly))
            return false;
        // Ten years ago a quarter of the budgets got a new sum from January on, and a few
        // were turned into a yearly budget.
        if (i % 4 == 0 &&
            !saveLine(category, changed, Periodicity::TypeMonthly, householdCents(monthly * 1.25)))
            return false;
        // Numbers ending in 3 are odd and multiples of four are even, so no leaf gets two changes
        // on the same day. 200.00 a month turns into 2,400.00 a year, the same rate.
        if (i % 10 == 3 &&
            !saveLine(category, changed, Periodicity::TypeYearly, householdCents(monthly * 12)))
            return false;
    }
    return true;
}

} // namespace dorvask::profilemaker
