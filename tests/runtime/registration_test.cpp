// Every class, public field and by-name operation of the component runtime,
// the pointer, control and operator blocks is registered, so that scenes can
// place and author it and Functor blocks can reach it: a walk of the list
// below against the type registry.
//
// Left out on purpose: the static services (Converter, Check, Debugger,
// Typing, GetterSetter, Cell, World, Varevor::Ability_, Dodovav), which no
// scene places; operations of more than one argument, which the registry
// does not invoke; class templates (BackStack, Manager).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/scene_file.hpp"
#include "platform/types.hpp"

namespace {

// One row of the list: a type name and the members that must be found under it. Names are plain
// text because scenes and Functor blocks use text too, so a renamed C++ member does not break the
// build here but does fail the test.
struct Expected {
    const char* type;
    // Looked up through member(), which does not tell a field from a property. A row therefore
    // stays valid when a field is turned into a property of the same name.
    std::vector<const char*> fields;   // fields or properties, static ones included
    // Only the name is looked up. Neither the parameters nor the result are compared, and nothing
    // is invoked.
    std::vector<const char*> methods;  // operations reached by name
};

// Add a row, or a name to a row, when a class gains something that scenes must reach. Names are
// full ones with dots for namespaces, and a plus sign for a nested type, as in
// "Brelum.Analytics.Clock+CheckPoint". A row with two empty lists, such as "Brelum.LifeAncester",
// still demands that the type itself is registered. The check runs one way: a member that is
// registered but not listed here goes unnoticed.
const Expected kExpected[] = {
    // Component base classes, conditions and heartbeats.
    {"Brelum.DNA",
     {"debug", "isReloaded", "isLaunched", "staticType"},
     {"OnLaunch", "OnLoad", "OnReload", "OnInspectorChange", "OnDisable", "GetStatic", "SetStatic", "OnStaticEnable",
      "OnStaticInspectorChange", "GetInside", "GetOutside"}},
    {"Brelum.Function", {"status", "serial"}, {"Trig"}},
    {"Brelum.PFunction", {}, {"Trig", "TrigPar", "Do"}},
    {"Brelum.Content", {"value", "_value"}, {}},
    {"Brelum.State",
     {"on", "old", "signal", "frame_obs", "EDA", "inhibited", "trigger", "stimulateTwice"},
     {"isOn", "Stimulate", "Reset", "Live", "StateChildren"}},
    {"Brelum.Life", {"restart"}, {"isOn", "Reset"}},
    {"Brelum.LifeAncester", {}, {}},
    {"Brelum.LifePressable", {}, {}},
    {"Brelum.LifeVisible", {"forced"}, {"Reset"}},
    // Trigger and typed events.
    {"Brelum.TriggerType", {}, {}},
    {"Brelum.Trigger",
     {"trigger", "state", "inhibitor", "on", "frame_obs", "func", "nerves", "stimulators", "events", "EDA", "inhibited",
      "stimulus", "stimulator", "controller", "tracer", "loader", "vers", "stimulusState", "threshold", "stimuli"},
     {"Trig", "IsOn", "IsPTrigger", "isWatchDog", "Do", "PDo", "SubDo", "StimulateNerves", "AddToNerves",
      "AddToStimulators", "GetInhibitor", "ShadowConnectionCleanUp", "Destroy", "Subscribe", "UnSubscribe",
      "GetTypedOnEvents", "GetTypedOnEventsRecursive", "Fire", "FireRecursive"}},
    {"Brelum.TriggerEvent",
     {"trigger", "state", "on", "previous", "current", "continuous", "last"},
     {"SaveState", "isContinuous", "isEnter", "isStay", "isExit", "isOn"}},
    {"Brelum.OnEvent",
     {"source", "_source", "type", "trigger"},
     {"Trig", "Subscribe", "UnSubscribe", "SetSource", "GetTrigger", "InternalStimulation"}},
    {"Brelum.Event", {"cell", "type", "recursive"}, {"Trig"}},
    // Transmitters, binders, invocation by name.
    {"Brelum.Transmitter",
     {"MCell", "Cell", "Gene", "wizard", "skipped", "index"},
     {"GetTransmittedType", "isCell", "GetTransmittedCell", "SetTransmittedCell", "IsRefType", "IsValueType",
      "IsInternalRef", "byIndex"}},
    {"Brelum.Transmitter+TransmitterbyIndex", {}, {}},
    {"Brelum.SetReference", {"content", "Cell", "transmitter", "_transmitter"}, {"Trig"}},
    {"Brelum.Binder",
     {"stimulator", "sCellNG", "sCell", "source", "sGene", "sType", "content", "sT", "tCellNG", "tCell", "target",
      "tGene", "tType", "_tType", "container", "tT", "tTrigger", "isSmartBinding", "implicitSmartBinding", "stat",
      "NG_expanded", "connector_meshRenderer", "sense_spriteRenderer", "trigger", "bind_invalid_mat", "bind_signal_mat",
      "bind_data_mat", "sense_mat"},
     {"Trig", "CheckUnitaire", "Stimulate", "isInhibitor", "IsInvalid", "IsRefType", "InitColorer", "Colorer", "Check",
      "Init", "GetTransmitter", "SmartBinding", "GetRealCell", "Transmitter2Source", "Transmitter2Target",
      "setSourceCell", "setTargetCell", "resetSource", "resetTarget", "Aggregate"}},
    {"Brelum.Bind", {"parent", "type", "name", "UID"}, {}},
    {"Brelum.Functor", {"DNA", "Method"}, {"Trig"}},
    {"Brelum.PFunctor", {"DNA", "Method"}, {"Do"}},
    {"Brelum.RemoteTrig", {"Cell", "able", "inhibition", "forced"}, {"Trig"}},
    {"Brelum.AddDNA", {"Source", "Target"}, {"Trig"}},
    {"Brelum.MonADN", {"input", "output"}, {"MaFonction"}},
    // Change observers and abilities.
    {"Brelum.Varevor.Observer", {"previous", "debug"}, {"IsChanging", "OnChange"}},
    {"Brelum.Varevor.ObjectObserver", {"isMissing"}, {"IsChanging"}},
    {"Brelum.Varevor.Ability",
     {"verb", "type", "form", "filterName", "filterList", "abilities", "cell", "ans", "converted"},
     {"Trig", "Convert", "Contains", "ContainsFragment", "AddFilter", "IsContainedIn", "IsFoundIn", "Add", "Remove"}},
    {"Brelum.Varevor.Ability+Ability_Type", {}, {}},
    {"Brelum.Varevor.Ability+Ability_Form", {}, {}},
    {"Brelum.Varevor.RealCell", {"cell"}, {"Trig"}},
    // Systemic levels and identities.
    {"Brelum.SystemicState", {}, {}},
    {"Brelum.isAliveWhen", {}, {}},
    {"Brelum.fractal",
     {"startLevel", "root", "maxsystemicLevel", "minsystemicLevel", "systemicLevel", "systemicOrder", "systemicNode",
      "systemicState", "isAliveWhen", "visible", "active", "alive", "pattern", "decorative", "transparent", "inside",
      "outside", "vers", "expanded", "expandedRelative", "decoration", "_systemicLevel", "_maxsystemicLevel",
      "_minsystemicLevel", "_vers", "OnSystemicLevelChangeList"},
     {"SystemicUpdate", "SetSystemicState", "SystemicLevelUp", "SystemicLevelDown", "SetSystemicLevel", "InitLevel",
      "Init", "SetSystemicOrder", "SystemicOrderUp", "SystemicOrderDown", "SubscribeOnSystemicLevelChange",
      "UnSubscribeOnSystemicLevelChange", "OnSystemicLevelChange", "isVisible", "isActive", "isAlive",
      "isTransparent", "isDecorative", "SetVisibility", "SetResponsivness", "SetLife", "SetOutside", "SetInside",
      "IsInside", "IsExpanded", "isPattern", "Expand", "Collapse", "SetRoot", "Set"}},
    {"Brelum.Visible", {"Target", "Targets", "visible", "fractal", "ability"}, {"Trig", "isVisible"}},
    {"Brelum.Systemics", {"cell"}, {"Trig"}},
    {"Brelum.isSystemicState", {"Subject", "state", "ans"}, {"Trig"}},
    {"Brelum.isPattern", {"Subject", "ans"}, {"Trig"}},
    {"Brelum.OnSystemicLevelChange", {}, {"isOn"}},
    {"Brelum.OnSystemicStateChange", {}, {}},
    {"Brelum.intersect", {"A", "B"}, {}},
    {"Brelum.isInhibited", {}, {}},
    {"Brelum.Identity",
     {"guid", "source", "evolution", "upgrade", "f", "version", "nextVersion"},
     {"RegisterID", "AddNewID", "UnRegisterID", "IsModel", "hasUpgrade", "hasEvolution", "Upgrade", "UpgradeAll",
      "ApplyFilters"}},
    // Application settings, clock, threaded job.
    {"Brelum.App",
     {"ID", "production", "version", "platform", "_ID", "_production", "_version"},
     {"GetStatic", "SetStatic", "GetPlatform"}},
    {"Brelum.VAR", {"name", "value", "path"}, {"Get"}},
    {"Brelum.Environment", {"username"}, {"Trig", "GetUser", "alias"}},
    {"Brelum.vers", {"cell"}, {"Trig"}},
    {"Brelum.Quit", {}, {"Trig"}},
    {"Brelum.FullScreen", {"screen", "width", "height", "fullscreen", "ans"}, {"Trig", "Do"}},
    {"Brelum.Analytics.Clock", {"current", "checkpoints"}, {"Start", "Record", "GetCurrentCheckPoint", "Log"}},
    {"Brelum.Analytics.Clock+CheckPoint", {"label", "t", "Ncalls", "dt"}, {"Update"}},
    {"Brelum.timestamp", {"t2", "t3"}, {}},
    {"Brelum.MyThreadedJob", {"N", "run", "abort", "interrupt", "step", "Ntime"}, {"Job"}},
    // Shell aids and developer components.
    {"Brelum.Speaker", {"message", "list"}, {"Trig", "truc"}},
    {"Brelum.HelloWorld", {"message"}, {"Trig", "SayTruc"}},
    {"Brelum.TestLanguage", {"LNG"}, {}},
    {"Brelum.TestParallele", {"go", "N"}, {"Trig", "PARA", "WAIT", "Fork"}},
    {"Brelum.Images", {"ltext", "s", "texture"}, {"createMiniature", "afficheImage"}},
    {"Brelum.intro", {}, {}},
    {"Brelum.Inspector", {"cell", "type", "field", "IconSize", "FontSize", "CharacterSize", "root", "debug", "t"},
     {"Inspect"}},
    {"Brelum.BashReader", {"output"}, {"Read", "GetValue", "GetOutput"}},
    {"Brelum.XMLparser", {}, {"Deserialize"}},
    {"Brelum.Utilities.XmlExtension", {}, {}},
    {"Brelum.Category", {"type", "cell", "ans"}, {"Trig"}},
    {"Brelum.BlockStore", {"panel", "Block"}, {"Trig", "Close"}},
    {"Brelum.Breaker", {}, {"Trig"}},
    {"Brelum.PreBuild", {}, {"Trig"}},
    {"Brelum.BuildPipeLine.AndroidManifest", {"path", "ANDROID_PREFIX", "ANDROID_XMLNS"},
     {"GetBuildManifest", "Save", "FixNotExportedNodeWithIntentFilter"}},
    {"Brelum.OnZoomEvent", {"source", "type"}, {"Subscribe"}},
    // Pointer hit.
    {"Brelum.Movable", {"pointed", "Cell", "static_pointed", "static_Cell"}, {"isPointing"}},
    {"Brelum.MousePointer", {"onStatic", "frame_obs"}, {"Hit", "isOnStatic", "IsMouseInsideScreen", "isOn", "isPointing"}},
    {"Brelum.MousePointerFiltered", {"filterPointable", "filterNotPointable"}, {"isOn", "isPointing"}},
    {"Brelum.EnlargedMousePointer", {"Enlargement", "Reference_Enlargement", "filterPointable", "filterNotPointable"},
     {"Hit", "IsMouseInsideScreen", "isOn", "isPointing"}},
    {"Brelum.Laser", {"overrideTarget", "pointed", "subpointed"}, {"Trig"}},
    {"Brelum.SubPointed", {"pointed", "subpointed", "hasMatched"}, {"Trig"}},
    // Pressable controls and buttons.
    {"Brelum.Controllable", {}, {"isOn", "isPressed", "isPointing"}},
    {"Brelum.Pressable", {}, {"isPressed"}},
    {"Brelum.Press", {"Control"}, {"isOn"}},
    {"Brelum.Point", {"Control"}, {"isOn"}},
    {"Brelum.MouseButtonLeft", {}, {"isOn", "isPressed"}},
    {"Brelum.MouseButtonLeftIn", {}, {"isOn", "isPressed"}},
    {"Brelum.MouseButtonLeftOut", {}, {"isOn", "isPressed"}},
    {"Brelum.MouseButtonRight", {}, {"isOn", "isPressed"}},
    {"Brelum.MouseWheelButton", {}, {"isOn", "isPressed"}},
    {"Brelum.MouseWheelButtonIn", {}, {"isOn", "isPressed"}},
    {"Brelum.MouseWheelForward", {}, {"isOn", "isPressed"}},
    {"Brelum.MouseWheelBackward", {}, {"isOn", "isPressed"}},
    {"Brelum.MouseOffset", {"reference", "offset"}, {"Trig"}},
    {"Brelum.MouseSlide", {"x0", "slide"}, {"Init", "Trig"}},
    {"Brelum.CursorPosition", {"mousePositionX", "mousePositionY", "mousePositionZ"}, {"Trig"}},
    // Operator blocks.
    {"Brelum.PLUS", {"x", "y", "output", "sep", "numeric"}, {"Trig", "isMailAddress"}},
    {"Brelum.SUBS", {"x", "y", "output"}, {"Trig"}},
    {"Brelum.MULT", {"x", "y", "output", "isoPrecision"}, {"Trig", "GetNbDecimalDigit"}},
    {"Brelum.DIV", {"x", "y", "output", "isoPrecision"}, {"Trig"}},
    {"Brelum.Modulo", {"x", "y", "output"}, {"Trig"}},
    {"Brelum.MIN", {"x", "y", "output"}, {"Trig"}},
    {"Brelum.MAX", {"x", "y", "output"}, {"Trig"}},
    {"Brelum.ROUND", {"input", "output"}, {"Trig"}},
    {"Brelum.SIN", {"input", "output"}, {"Trig"}},
    {"Brelum.COS", {"input", "output"}, {"Trig"}},
    {"Brelum.CircularEquation", {"x", "y", "a", "b", "r"}, {"Trig"}},
    {"Brelum.SUP", {"x", "y", "output", "orEqual"}, {"Trig"}},
    {"Brelum.SUPOREQ", {"x", "y", "output"}, {"Trig"}},
    {"Brelum.BETWEEN", {"x", "y", "z", "output"}, {"Trig"}},
    {"Brelum.EQUAL", {"x", "y", "output", "_x", "_y"}, {"Trig"}},
    {"Brelum.DIFF", {"x", "y", "output"}, {"Trig"}},
    {"Brelum.AND", {"x", "y", "output"}, {"Trig"}},
    {"Brelum.OR", {"x", "y", "output"}, {"Trig"}},
    {"Brelum.NOT", {"input", "output"}, {"Trig"}},
    {"Brelum.AndOperator", {"cell", "ans"}, {"Trig", "_AndOperator"}},
    {"Brelum.OrOperator", {"cell", "ans"}, {"Trig", "_OrOperator"}},
    {"Brelum.isNull", {"Subject", "ans"}, {"Trig"}},
    {"Brelum.IF", {"condition"}, {"isOn"}},
    {"Brelum.no", {"state"}, {"isOn"}},
    {"Brelum.RAND", {"x", "y", "output", "_x", "_y"}, {"Trig"}},
    {"Brelum.Temperature", {"T", "T0", "noise", "refreshrate", "lastrefresh"}, {"Trig"}},
};

}  // namespace

// Walks the rows in order and reports gaps at two levels. An unregistered type stops the test at
// its row, while an unregistered member is reported and the walk goes on.
TEST(Registration, EveryNamedClassFieldAndOperationIsRegistered) {
    for (const Expected& e : kExpected) {
        // Adds the type's name to each failure inside this pass of the loop, including one raised
        // before the message text of the check is built.
        SCOPED_TRACE(e.type);
        const engine::TypeInfo* t = engine::Types::Find(e.type);
        // This has to be the fatal form, since t is dereferenced by both loops below. After such a
        // failure the rows further down have not been looked at, so run the test again once the
        // type is registered.
        ASSERT_NE(t, nullptr) << e.type << " is not registered";
        // Non-fatal, so one run lists all the fields a registered type lacks. For "Brelum.VAR"
        // that means three lookups: name, value and path.
        for (const char* f : e.fields) EXPECT_NE(t->member(f), nullptr) << e.type << "." << f << " is not registered";
        // Operations are looked up apart from fields and properties, so a name in the wrong list
        // fails even if the type has it in the other group. The methods "Get" of "Brelum.VAR" and
        // "Trig" of "Brelum.vers" belong here.
        for (const char* m : e.methods)
            EXPECT_NE(t->method(m), nullptr) << e.type << "." << m << "() is not registered";
    }
}

// The enumerations the Parts give, with their values.
TEST(Registration, EnumerationsCarryTheirValues) {
    // Local to the test: an enumeration's registered name with the names and numbers it must hold.
    // The values are 64-bit because that is the type enumValue writes its result to.
    struct Enum {
        const char* type;
        std::vector<std::pair<const char*, std::int64_t>> values;
    };
    // The numbers are written out and not taken from the C++ enumerators, so that inserting or
    // reordering an enumerator shows up as a failure. With a new name put before OnExit, for
    // instance, OnExit would become 3 and no longer match the 2 given here. Names that are
    // registered but not listed are not reported.
    const Enum enums[] = {
        {"Brelum.TriggerType", {{"OnEnter", 0}, {"OnStay", 1}, {"OnExit", 2}, {"OnOn", 3}, {"OnOff", 4}}},
        {"Brelum.Varevor.Ability+Ability_Type", {{"Is", 0}, {"IsNot", 1}, {"Can", 2}, {"CanNot", 3}}},
        {"Brelum.Varevor.Ability+Ability_Form", {{"Implicit", 0}, {"Explicit", 1}}},
        {"Brelum.SystemicState", {{"Null", 0}, {"Instance", 1}, {"Class", 2}, {"Meta", 3}}},
        {"Brelum.isAliveWhen",
         {{"Always", 0}, {"Null", 1}, {"Instance", 2}, {"Class", 3}, {"NotNull", 4}, {"NotInstance", 5},
          {"NotClass", 6}, {"Active", 7}, {"Meta", 8}, {"NotMeta", 9}}},
    };
    // The two fatal checks guard what follows: the type must exist before it can be asked whether
    // it is an enumeration, and it must be one before its names are looked up.
    for (const Enum& e : enums) {
        const engine::TypeInfo* t = engine::Types::Find(e.type);
        ASSERT_NE(t, nullptr) << e.type;
        // Finding the type is not enough: a class registered under this name would pass the check
        // above and be stopped here.
        ASSERT_TRUE(t->isEnum()) << e.type;
        for (const auto& [name, value] : e.values) {
            // Starts at -1, a number no row uses. If it started at 0 and the lookup left it
            // untouched, a first enumerator such as OnEnter or Null would seem to match.
            std::int64_t got = -1;
            // The result says whether the name is known and the number arrives in got. Both are
            // checked, so an unknown name and a wrong number give different failures.
            EXPECT_TRUE(t->enumValue(name, got)) << e.type << "." << name;
            EXPECT_EQ(got, value) << e.type << "." << name;
        }
    }
}

// What the registry now holds can be placed and authored by a scene: the
// shell aids, the threaded job, a filter of another verb form than Is and
// Explicit, an identity's pending upgrades.
TEST(Registration, ScenesPlaceAndAuthorWhatIsRegistered) {
    // Created before the scene is loaded, because the nodes and components below live in a running
    // engine. It is a local, so it goes away when the test ends.
    engine::Engine eng;
    // Keeps the log off the console while the scene loads. The setting is not tied to the engine
    // object above, which is why the last line of the test turns it back on.
    engine::Log::SetConsole(false);
    // Three cells, each read back below. Inside "fields" the key "type" is a member of the
    // component, not its class: Category takes a list of two strings there, and Ability takes an
    // enumerator by name. The outer "type" names the class in full. Components without "fields"
    // keep their defaults.
    const char* scene = R"({
      "name": "Registered",
      "cells": [
        { "name": "aids", "components": [
            { "type": "Brelum.Speaker", "fields": { "message": "hello" } },
            { "type": "Brelum.Category", "fields": { "type": ["a", "b"] } },
            { "type": "Brelum.TestLanguage", "fields": { "LNG": "French" } },
            { "type": "Brelum.TestParallele", "fields": { "N": 3 } },
            { "type": "Brelum.BlockStore" }, { "type": "Brelum.Breaker" }, { "type": "Brelum.PreBuild" },
            { "type": "Brelum.HelloWorld", "fields": { "message": "hi" } }, { "type": "Brelum.intro" } ] },
        { "name": "job", "components": [
            { "type": "Brelum.MyThreadedJob", "fields": { "N": 4, "run": true } } ] },
        { "name": "filter", "components": [
            { "type": "Brelum.Varevor.Ability", "fields": { "verb": "Mov", "type": "Can", "form": "Implicit" } },
            { "type": "Brelum.Identity", "fields": { "upgrade": ["isOld.V1"] } } ] }
      ]
    })";
    std::string error;
    // The loader returns false and fills error when it fails, and that text is printed with the
    // failure. The check is fatal because the lookups below would find no nodes without a loaded
    // scene.
    ASSERT_TRUE(engine::SceneFile::LoadText(scene, "registered.json", error)) << error;
    engine::Node* aids = engine::Node::Find("aids");
    ASSERT_NE(aids, nullptr);
    // Components are asked for by short name here, without the "Brelum." the scene used. The value
    // is read through the registry, so this covers both halves: the loader wrote the field and it
    // can be got back by name.
    EXPECT_EQ(engine::Types::Get(aids->GetComponent(std::string("Speaker")), "message"), engine::Value("hello"));
    engine::Component* language = aids->GetComponent(std::string("TestLanguage"));
    ASSERT_NE(language, nullptr);
    // Compared as text, so the check holds whatever kind of value the registry returns, provided
    // that it prints as the name written in the scene.
    EXPECT_EQ(engine::Types::Get(language, "LNG").ToString(), "French");
    // The other seven of the nine components on this cell. Their presence is all that is checked,
    // so the fields given to Category, TestParallele and HelloWorld are not read back.
    for (const char* type : {"Category", "TestParallele", "BlockStore", "Breaker", "PreBuild", "HelloWorld", "intro"})
        EXPECT_NE(aids->GetComponent(std::string(type)), nullptr) << type;

    engine::Node* job = engine::Node::Find("job");
    ASSERT_NE(job, nullptr);
    engine::Component* threaded = job->GetComponent(std::string("MyThreadedJob"));
    ASSERT_NE(threaded, nullptr);
    // Compared as a typed value: the JSON number must have arrived as the integer 4, and the flag
    // below as a boolean, not as text.
    EXPECT_EQ(engine::Types::Get(threaded, "N"), engine::Value(4));
    EXPECT_EQ(engine::Types::Get(threaded, "run"), engine::Value(true));

    engine::Node* filter = engine::Node::Find("filter");
    ASSERT_NE(filter, nullptr);
    engine::Component* ability = filter->GetComponent(std::string("Ability"));
    ASSERT_NE(ability, nullptr);
    // The scene gave "Can" and "Implicit" as text. Reading the names back shows that they were
    // turned into enumerators, numbers 2 and 0 in the table of the test above.
    EXPECT_EQ(engine::Types::Get(ability, "type").ToString(), "Can");
    EXPECT_EQ(engine::Types::Get(ability, "form").ToString(), "Implicit");
    // By name, the filter now answers its own verb form: "can move" implicitly
    // holds for a cell that does not refuse it.
    engine::Node* plain = engine::Node::Create("plain");
    std::string callError;
    // Goes through the registry as a Functor block would: the operation by name and one argument
    // in a list. If the call cannot be made, callError is printed with the failure, which
    // separates that case from a plain false answer.
    EXPECT_EQ(engine::Types::Invoke(ability, "IsFoundIn", {engine::Value(plain)}, &callError), engine::Value(true))
        << callError;
    engine::Component* identity = filter->GetComponent(std::string("Identity"));
    ASSERT_NE(identity, nullptr);
    engine::Value upgrade = engine::Types::Get(identity, "upgrade");
    // asList gives null when the value is not a list. This check and the size check after it are
    // fatal because the last one reads the first item directly.
    ASSERT_NE(upgrade.asList(), nullptr);
    ASSERT_EQ(upgrade.asList()->items.size(), 1u);
    // The entry comes back as the same string the scene gave. Only the stored list is looked at;
    // the test does not run an upgrade.
    EXPECT_EQ(upgrade.asList()->items[0], engine::Value("isOld.V1"));
    engine::Log::SetConsole(true);
}
