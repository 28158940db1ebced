// Slot bookkeeping of managers and the window road of elements, seen from native code.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/bind_sequences.h"

#include "core/TestFixtures.h"
#include "element_bindings.h"
#include "engine/EventManager.h"
#include "engine/Window.h"

namespace {

std::shared_ptr<TestManager> managerFrom(py::dict& scope, const char* name) {
    return scope[name].cast<std::shared_ptr<TestManager>>();
}

void expectSlots(const std::vector<std::shared_ptr<TestManagedElement>>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->index, i);
        EXPECT_FALSE(list[i]->inPendingList);
    }
}

} // namespace

TEST(ElementModel, InsertionAndDeletionKeepSlotsNumbered) {
    py::dict scope = elementScope();
    py::exec(R"(
t = q.TestManager()
a, b, c = (t.create(q.TestManagedElement) for _ in range(3))
t.getElements()
new = t.createAt(q.TestManagedElement, 1)
)", scope);
    auto t = managerFrom(scope, "t");
    auto newElement = scope["new"].cast<std::shared_ptr<TestManagedElement>>();
    EXPECT_TRUE(newElement->inPendingList);
    EXPECT_EQ(newElement->index, 0u);
    EXPECT_EQ(newElement->insertionIndex, 1);

    auto list = t->getElements();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1], newElement);
    EXPECT_EQ(list[0], scope["a"].cast<std::shared_ptr<TestManagedElement>>());
    expectSlots(list);

    // Pending elements are renumbered when one of them is deleted before a listing.
    py::exec(R"(
p = [t.create(q.TestManagedElement) for _ in range(3)]
p[0].delete()
a.delete()
)", scope);
    list = t->getElements();
    ASSERT_EQ(list.size(), 5u);
    expectSlots(list);
    auto p = scope["p"].cast<std::vector<std::shared_ptr<TestManagedElement>>>();
    EXPECT_EQ(list[3], p[1]);
    EXPECT_EQ(list[4], p[2]);
}

TEST(ElementModel, TypedFilters) {
    py::dict scope = elementScope();
    py::exec("t = q.TestManager()", scope);
    auto t = managerFrom(scope, "t");
    // An empty filter is only called, and only fails, when there is an element.
    EXPECT_TRUE(t->getElements(TestManager::TypedFilter()).empty());
    py::exec("e = [t.create(q.TestManagedElement) for _ in range(3)]", scope);
    EXPECT_THROW(t->getElements(TestManager::TypedFilter()), std::bad_function_call);

    auto second = scope["e"].cast<std::vector<std::shared_ptr<TestManagedElement>>>()[1];
    auto kept = t->getElements(TestManager::TypedFilter([&](std::shared_ptr<TestManagedElement> e) { return e == second; }));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], second);
    // Through the base interface an empty filter means all.
    ManagerBase& base = *t;
    EXPECT_EQ(base.getElements(ManagerBase::Filter()).size(), 3u);
}

TEST(ElementModel, ElementsReachTheirWindowThroughComponents) {
    py::dict scope = elementScope();
    py::exec(R"(
w = q.TestWindow()
em = w.create(q.TestEventManager)
listener = em.create(q.EventListener_)
assert w.getElements() == [em] and em.getElements() == [listener]
assert em.window is w and em.manager is w
assert listener.window is w and listener.manager is em
try:
    w.create(q.Component)
except TypeError as e:
    assert "No constructor defined!" in str(e), e
else:
    raise AssertionError("created a bare Component")
assert w.getElements() == [em]
)", scope);

    auto window = scope["w"].cast<std::shared_ptr<Window>>();
    auto eventManager = scope["em"].cast<std::shared_ptr<EventManager>>();
    auto listener = scope["listener"].cast<std::shared_ptr<EventListener>>();
    EXPECT_EQ(eventManager->getWindow(), window);
    EXPECT_EQ(listener->getWindow(), window);
    EXPECT_EQ(listener->getManager().get(), static_cast<ManagerBase*>(eventManager.get()));

    // Once the window is gone, its component answers None; the listener still reaches its
    // event manager, which has no window any more.
    window.reset();
    py::exec(R"(
del w
import gc; gc.collect()
assert em.window is None and em.manager is None
assert listener.window is None
)", scope);

    // Once the event manager is gone too, the listener is not managed by a component.
    eventManager.reset();
    py::exec(R"(
em.delete()
del em
gc.collect()
assert listener.manager is None
try:
    listener.window
except RuntimeError as e:
    assert str(e) == "This element is not managed by a Component, can't get the associated Window"
else:
    raise AssertionError("window of an orphan listener")
listener.delete()
assert listener.isDeleted()
)", scope);
    EXPECT_THROW(listener->getWindow(), std::runtime_error);
}

// A manager's Manager part sits inside it, after its Component part: read back through an element
// once its Python object is gone, it must come back as the whole manager.
TEST(ElementModel, AManagerReadBackThroughAnElementHoldsTheWholeManager) {
    py::dict scope = elementScope();
    py::exec(R"(
w = q.TestWindow()
em = w.create(q.TestEventManager)
listener = em.create(q.EventListener_)
)", scope);
    auto eventManager = scope["em"].cast<std::shared_ptr<EventManager>>();
    py::exec(R"(
import gc
em.delete()
del em
gc.collect()
m = listener.manager
again = m.create(q.EventListener_)
)", scope);
    EXPECT_EQ(scope["m"].cast<std::shared_ptr<EventManager>>().get(), eventManager.get());
    EXPECT_EQ(scope["m"].cast<std::shared_ptr<ManagerBase>>().get(), static_cast<ManagerBase*>(eventManager.get()));
    auto again = scope["again"].cast<std::shared_ptr<EventListener>>();
    EXPECT_EQ(again->getManager().get(), static_cast<ManagerBase*>(eventManager.get()));
    EXPECT_EQ(eventManager->Manager<EventListener>::getElements().size(), 2u);

    // The same from native code, for each class the manager is seen as.
    py::exec("del m, again\ngc.collect()", scope);
    py::object fromBase = py::cast(std::shared_ptr<ManagerBase>(eventManager));
    EXPECT_EQ(fromBase.cast<std::shared_ptr<EventManager>>().get(), eventManager.get());
    fromBase = py::object();
    py::object fromManager = py::cast(std::shared_ptr<Manager<EventListener>>(eventManager));
    EXPECT_EQ(fromManager.cast<std::shared_ptr<EventManager>>().get(), eventManager.get());
    EXPECT_EQ(fromManager.cast<std::shared_ptr<Component>>().get(), static_cast<Component*>(eventManager.get()));
}

TEST(ElementModel, RefusedCreationReleasesTheResult) {
    py::dict scope = elementScope();
    py::exec(R"(
import gc, weakref
t, other = q.TestManager(), q.TestManager()
made = []
def foreign(m):
    e = q.TestManagedElement(other)
    made.append(weakref.ref(e))
    return e
try:
    t.create(foreign)
except RuntimeError:
    pass
gc.collect()
assert made[0]() is None
assert t.getElements() == [] and other.getElements() == []
)", scope);
    auto t = managerFrom(scope, "t");
    EXPECT_TRUE(t->getElements().empty());
}
