// The picture of a dialog's Picture control (ours: the saved game's screen) in one small texture, made
// once with the interface and uploaded again only when the model's picture changes.
#include <SDL.h>

#include "platform/platform.h"
#include "platform/sdl/sdl_ui.h"

namespace sdl_ui {

namespace {

SDL_Renderer* pictureRenderer = nullptr;
SDL_Texture* pictureTexture = nullptr;  // MaxPictureWidth x MaxPictureHeight, streaming
uint32_t uploadedSerial = 0;
const platform::DialogModel* uploadedFor = nullptr;

}  // namespace

void init_dialog_picture(SDL_Renderer* renderer) {
    pictureRenderer = renderer;
    pictureTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                       platform::DialogModel::MaxPictureWidth, platform::DialogModel::MaxPictureHeight);
    if (pictureTexture != nullptr) SDL_SetTextureBlendMode(pictureTexture, SDL_BLENDMODE_NONE);
    uploadedSerial = 0;
    uploadedFor = nullptr;
}

void shutdown_dialog_picture() {
    if (pictureTexture != nullptr) SDL_DestroyTexture(pictureTexture);
    pictureTexture = nullptr;
    pictureRenderer = nullptr;
}

SDL_Texture* dialog_picture(const platform::DialogModel& model) {
    if (pictureTexture == nullptr || model.pictureW <= 0 || model.pictureH <= 0 ||
        model.pictureW > platform::DialogModel::MaxPictureWidth ||
        model.pictureH > platform::DialogModel::MaxPictureHeight) {
        return nullptr;
    }
    if (uploadedFor != &model || uploadedSerial != model.pictureSerial) {
        const SDL_Rect area{0, 0, model.pictureW, model.pictureH};
        SDL_UpdateTexture(pictureTexture, &area, model.picture, model.pictureW * static_cast<int>(sizeof model.picture[0]));
        uploadedFor = &model;
        uploadedSerial = model.pictureSerial;
    }
    return pictureTexture;
}

}  // namespace sdl_ui
