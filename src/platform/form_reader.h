#pragma once
// Reads a form description into a form: makes each component, sets its properties and
// binds its events by handler name. Raises EFormError naming whatever it does not know.
#include <string>

class TForm;

void ReadFormDescription(TForm& form, const std::string& description);
