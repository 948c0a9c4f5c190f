#pragma once
// Base objects: TObject for senders and checked casts, TComponent for named objects that
// own the components made with them as owner and release them in reverse order.
#include "platform/errors.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

// A checked down-cast: raises EInvalidCast when object is not a T (or is absent).
template <class T> T& CheckedCast(TObject* object) {
    if (auto* typed = dynamic_cast<T*>(object))
        return *typed;
    throw EInvalidCast();
}

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner) : m_owner(owner) {}
    ~TComponent() override { DestroyComponents(); }
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    TComponent* Owner() const { return m_owner; }

    // Makes a component owned by this one; it lives until this one is released.
    template <class T, class... Args> T& CreateComponent(Args&&... args) {
        auto component = std::make_unique<T>(this, std::forward<Args>(args)...);
        T& result = *component;
        m_components.push_back(std::move(component));
        return result;
    }

    // Takes over a component made elsewhere with this one as owner.
    void InsertComponent(std::unique_ptr<TComponent> component) {
        m_components.push_back(std::move(component));
    }

    TComponent* FindComponent(std::string_view name) const;
    const std::vector<std::unique_ptr<TComponent>>& Components() const { return m_components; }

    // Called on each owned component once a form description has been read completely.
    virtual void Loaded() {}

protected:
    void DestroyComponents();

private:
    TComponent* m_owner;
    std::string m_name;
    std::vector<std::unique_ptr<TComponent>> m_components;
};
