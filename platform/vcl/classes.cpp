#include "platform/vcl/classes.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vcl {

// --- TComponent ---------------------------------------------------------------
TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Owned components go first, newest first, as the class library frees them.
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        last->owner_ = nullptr;
        delete last;
    }
    if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::GetComponent(int index) const {
    if (index < 0 || index >= static_cast<int>(components_.size()))
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    return components_[static_cast<size_t>(index)];
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
    for (TComponent* c : components_)
        if (!name.IsEmpty() && SameText(c->Name, name)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    if (component->owner_) component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it != components_.end()) components_.erase(it);
    component->owner_ = nullptr;
}

// --- TStrings -----------------------------------------------------------------
AnsiString& TStrings::StringsAccess::operator[](int index) const {
    if (index < 0 || index >= owner->GetCount())
        throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
    owner->Changed();
    return owner->items_[static_cast<size_t>(index)].text;
}

TObject*& TStrings::ObjectsAccess::operator[](int index) const {
    if (index < 0 || index >= owner->GetCount())
        throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
    return owner->items_[static_cast<size_t>(index)].object;
}

void TStrings::Changed() {
    ++version_;
    if (updating_ == 0 && OnChange) OnChange(this);
}

void TStrings::EndUpdate() {
    if (updating_ > 0 && --updating_ == 0) Changed();
}

int TStrings::Add(const AnsiString& text) {
    items_.push_back({text, nullptr});
    Changed();
    return GetCount() - 1;
}

int TStrings::AddObject(const AnsiString& text, TObject* object) {
    int index = Add(text);
    if (index >= 0) items_[static_cast<size_t>(index)].object = object;
    return index;
}

void TStrings::Insert(int index, const AnsiString& text) {
    if (index < 0 || index > GetCount())
        throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
    items_.insert(items_.begin() + index, Line{text, nullptr});
    Changed();
}

void TStrings::Delete(int index) {
    if (index < 0 || index >= GetCount())
        throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
    items_.erase(items_.begin() + index);
    Changed();
}

void TStrings::Clear() {
    if (items_.empty()) return;
    items_.clear();
    Changed();
}

int TStrings::IndexOf(const AnsiString& text) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (SameText(items_[i].text, text)) return static_cast<int>(i);
    return -1;
}

void TStrings::Assign(const TStrings* other) {
    if (other == this) return;
    items_ = other ? other->items_ : std::vector<Line>{};
    Changed();
}

void TStrings::AddStrings(const TStrings* other) {
    if (!other) return;
    std::vector<Line> copy = other->items_;
    items_.insert(items_.end(), copy.begin(), copy.end());
    Changed();
}

AnsiString TStrings::GetText() const {
    std::string out;
    for (const Line& line : items_) out += line.text.str() + "\r\n";
    return AnsiString(std::move(out));
}

void TStrings::SetText(AnsiString text) {
    items_.clear();
    const std::string& s = text.str();
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            items_.push_back({AnsiString(s.substr(start, i - start)), nullptr});
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < s.size()) items_.push_back({AnsiString(s.substr(start)), nullptr});
    Changed();
}

AnsiString TStrings::GetValue(const AnsiString& name) const {
    for (const Line& line : items_) {
        int eq = line.text.Pos("=");
        if (eq > 0 && SameText(line.text.SubString(1, eq - 1), name))
            return line.text.SubString(eq + 1, line.text.Length());
    }
    return AnsiString();
}

void TStrings::SetValue(const AnsiString& name, const AnsiString& value) {
    for (size_t i = 0; i < items_.size(); ++i) {
        int eq = items_[i].text.Pos("=");
        if (eq > 0 && SameText(items_[i].text.SubString(1, eq - 1), name)) {
            items_[i].text = name + "=" + value;
            Changed();
            return;
        }
    }
    Add(name + "=" + value);
}

AnsiString TStrings::CommaText() const {
    std::string out;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i) out += ',';
        const std::string& t = items_[i].text.str();
        bool quote = t.empty() || t.find_first_of(" ,\"") != std::string::npos;
        if (!quote) {
            out += t;
            continue;
        }
        out += '"';
        for (char c : t) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return AnsiString(std::move(out));
}

bool TStrings::LoadFromFile(const AnsiString& fileName) {
    std::ifstream in(fileName.str(), std::ios::binary);
    if (!in) return false;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SetText(AnsiString(std::move(content)));
    return true;
}

bool TStrings::SaveToFile(const AnsiString& fileName) const {
    std::ofstream out(fileName.str(), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << GetText().str();
    return static_cast<bool>(out);
}

// --- TStringList ----------------------------------------------------------------
int TStringList::Add(const AnsiString& text) {
    if (!Sorted) return TStrings::Add(text);
    int index;
    if (Find(text, index)) {
        if (Duplicates == dupIgnore) return index;
        if (Duplicates == dupError) throw EStringListError("String list does not allow duplicates");
    }
    items_.insert(items_.begin() + index, Line{text, nullptr});
    Changed();
    return index;
}

namespace {
int CompareStrings(const AnsiString& a, const AnsiString& b, bool caseSensitive) {
    return caseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}
}  // namespace

void TStringList::Sort() {
    std::stable_sort(items_.begin(), items_.end(), [this](const Line& a, const Line& b) {
        return CompareStrings(a.text, b.text, CaseSensitive) < 0;
    });
    Changed();
}

bool TStringList::Find(const AnsiString& text, int& index) const {
    int low = 0, high = GetCount() - 1;
    bool found = false;
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = CompareStrings(items_[static_cast<size_t>(mid)].text, text, CaseSensitive);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) found = true;
        }
    }
    index = low;
    return found;
}

// --- TMemoryStream ----------------------------------------------------------------
int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || position_ >= GetSize()) return 0;
    int64_t n = std::min(count, GetSize() - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    if (position_ + count > GetSize()) data_.resize(static_cast<size_t>(position_ + count));
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : GetSize();
    int64_t target = base + offset;
    if (target >= 0) position_ = target;
    return position_;
}

void TMemoryStream::SetSize(int64_t size) {
    data_.resize(static_cast<size_t>(size < 0 ? 0 : size));
    if (position_ > GetSize()) position_ = GetSize();
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

bool TMemoryStream::LoadFromFile(const AnsiString& fileName) {
    std::ifstream in(fileName.str(), std::ios::binary);
    if (!in) return false;
    data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    position_ = 0;
    return true;
}

bool TMemoryStream::SaveToFile(const AnsiString& fileName) const {
    std::ofstream out(fileName.str(), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data_.data()),
              static_cast<std::streamsize>(data_.size()));
    return static_cast<bool>(out);
}

}  // namespace vcl
