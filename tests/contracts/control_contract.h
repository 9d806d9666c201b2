// The frame of the controls' contract tests: a table of behaviours per kind
// of control, each run on every side. A behaviour does something to the
// control (by code, or as a user through the side) and names the events the
// control raises for it, in order; afterwards what the side shows must be
// what the control holds. The same table passing on both sides is the
// contract: the headless model and the Qt peer agree.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/contracts/control_sides.h"

namespace contracts {

using Log = std::vector<std::string>;

// A form with a panel, on which a kind's rig puts its controls, shown on the
// side the test runs on.
struct RigBase {
    RigBase() : form(std::make_unique<TForm>(nullptr)), panel(new TPanel(form.get())) {
        form->SetBounds(0, 0, 480, 320);
        panel->SetBounds(10, 10, 460, 300);
        panel->Parent = form.get();
    }
    virtual ~RigBase() = default;
    // The kind's control that the behaviours every kind shares act on, and
    // what a user does with it.
    virtual TWinControl* Main() = 0;
    virtual void Use(Side& side) = 0;

    std::unique_ptr<TForm> form;
    TPanel* panel;
    Log log;
    // What must show as the controls hold it after every behaviour.
    std::vector<TControl*> watched;
    std::vector<TMenuItem*> watchedItems;
};

template <class Rig>
struct Behaviour {
    Behaviour(std::string n, std::function<void(Rig&, Side&)> a, Log e,
              std::function<void(Rig&)> c = nullptr)
        : name(std::move(n)), act(std::move(a)), events(std::move(e)), check(std::move(c)) {}
    std::string name;
    std::function<void(Rig&, Side&)> act;
    Log events;
    std::function<void(Rig&)> check;  // what the control holds, beyond what shows
};

template <class Rig>
void PrintTo(const Behaviour<Rig>& behaviour, std::ostream* out) {
    *out << behaviour.name;
}
inline void PrintTo(SideKind kind, std::ostream* out) { *out << NameOf(kind); }

// Enabled, visible and focus, the same for every kind.
template <class Rig>
std::vector<Behaviour<Rig>> Shared() {
    return {
        {"DisabledTakesNoInput",
         [](Rig& r, Side& s) {
             r.Main()->Enabled = false;
             s.Settle();
             r.Use(s);
         },
         {}},
        {"InsideADisabledPanelTakesNoInput",
         [](Rig& r, Side& s) {
             r.panel->Enabled = false;
             s.Settle();
             r.Use(s);
         },
         {}},
        {"HiddenShowsHidden", [](Rig& r, Side&) { r.Main()->Visible = false; }, {}},
        {"InsideAHiddenPanelShowsHidden", [](Rig& r, Side&) { r.panel->Visible = false; }, {}},
        {"FocusByCode",
         [](Rig& r, Side&) { r.Main()->SetFocus(); },
         {},
         [](Rig& r) { EXPECT_TRUE(r.Main()->Focused()); }},
        {"FocusByTheUser",
         [](Rig& r, Side& s) { s.Focus(r.Main()); },
         {},
         [](Rig& r) { EXPECT_TRUE(r.Main()->Focused()); }},
    };
}

template <class Rig>
std::vector<Behaviour<Rig>> WithShared(std::vector<Behaviour<Rig>> own) {
    for (auto& b : Shared<Rig>()) own.push_back(std::move(b));
    return own;
}

template <class Rig>
class Contract : public testing::TestWithParam<std::tuple<SideKind, Behaviour<Rig>>> {
protected:
    void Run() {
        const auto& [kind, behaviour] = this->GetParam();
        std::unique_ptr<Side> side = MakeSide(kind);
        Application->Initialize();
        Rig rig;
        // What showing the form raises counts: it should raise nothing.
        rig.log.clear();
        rig.form->Show();
        side->Settle();
        behaviour.act(rig, *side);
        side->Settle();
        EXPECT_EQ(rig.log, behaviour.events);
        if (behaviour.check) behaviour.check(rig);
        for (TControl* control : rig.watched)
            EXPECT_EQ(side->Shown(control), Model(control)) << control->Name.str();
        for (TMenuItem* item : rig.watchedItems)
            EXPECT_EQ(side->Shown(item), Model(item)) << item->Caption.str();
        rig.form->Hide();
        side->Settle();
    }
};

// The test's name: the side, then the behaviour.
template <class Rig>
std::string NameOfCase(const testing::TestParamInfo<std::tuple<SideKind, Behaviour<Rig>>>& info) {
    return NameOf(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

template <class Rig>
auto Cases(const std::vector<Behaviour<Rig>>& table) {
    return testing::Combine(testing::Values(SideKind::Headless, SideKind::Qt),
                            testing::ValuesIn(table));
}

}  // namespace contracts

// One contract test per kind: the table, run on every side.
#define CONTROL_CONTRACT(Kind, Rig, table)                                \
    class Kind : public contracts::Contract<Rig> {};                      \
    TEST_P(Kind, Holds) { Run(); }                                        \
    INSTANTIATE_TEST_SUITE_P(Sides, Kind, contracts::Cases<Rig>(table()), \
                             contracts::NameOfCase<Rig>)
