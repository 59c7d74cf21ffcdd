#pragma once
// The geometry-state and record transfers of the point, straight, circle and arc kinds, and
// the parameter-block transfer of points on paths, through the field layer.
struct StreamField;
struct ObjectRecord;

// The object a record-form side addresses (none for a buffer side).
ObjectRecord* KindStateObject(const StreamField* field, bool destination);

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
