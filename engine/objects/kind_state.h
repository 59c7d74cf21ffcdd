#pragma once
// The geometry-state and record transfers of the point, straight, circle and arc kinds, and
// the parameter-block transfer of points on paths, through the field layer.
struct StreamField;
struct StreamFieldSide;
struct ObjectRecord;

// The object a record-form side addresses (none for a buffer side).
ObjectRecord* KindStateObject(const StreamField* field, bool destination);

// The converters of the point and arc states between object and stream: the point's two
// doubles; the arc's five doubles and its circular flag, stored as its low 16 bits and read back
// signed (so -1 stays -1).
int PointStateDoubles(void* destination, const void* source, int direction,
                      const StreamFieldSide* side);
int ArcStateDoubles(void* destination, const void* source, int direction,
                    const StreamFieldSide* side);

int PointStateTransfer(StreamField* field);
int StraightStateTransfer(StreamField* field);
int CircleStateTransfer(StreamField* field);
int ArcStateTransfer(StreamField* field);
int AxisRecordTransfer(StreamField* field);

// Parameter records of the path classes: two or four 32-bit words of doubles.
int ParamTransferTwoWords(StreamField* field);
int ParamTransferFourWords(StreamField* field);
// The parameter-block routine of points on paths: the path class decides the record.
int PointOnPathParamTransfer(StreamField* field, ObjectRecord* point);

void KindStatesRegister();
