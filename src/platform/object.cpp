/*
 * Finds owned components by name (the first made wins) and releases them newest first.
 */
#include "platform/object.h"

TComponent* TComponent::FindComponent(std::string_view name) const {
    for (const auto& component : m_components)
        if (component->Name() == name)
            return component.get();
    return nullptr;
}

void TComponent::DestroyComponents() {
    while (!m_components.empty())
        m_components.pop_back();
}
