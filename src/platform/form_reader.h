#pragma once
// Reads a form description into a form: makes each component, sets its properties and
// binds its events by handler name. Raises EFormError naming whatever it does not know.
#include <string>
#include <vector>

class TForm;

void ReadFormDescription(TForm& form, const std::string& description);

// The list entries a form's description gives a component, without building the form:
// ListItemsOf("TPlayground", "UpdateMode"). Raises EResNotFound or EFormError when the
// description or the component is not there.
std::vector<std::string> ListItemsOf(const std::string& className, const std::string& component);
